#pragma once
// The create and destroy pairs of the back end's resources. Each takes the
// device. A create fills the record as it goes, so a failure part-way leaves
// what was made in the record; its destroy releases whatever the record holds,
// however little, and leaves it empty, so it is safe on a half-built resource,
// an empty one and a second time.

#include <cstdint>
#include <span>
#include <string_view>

#include "render/vulkan/vulkan_api.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/vulkan_program_layout.h"

namespace tavrin {

// The lowest memory type allowed by typeBits whose flags include required;
// raises "Failed memory type" when there is none.
std::uint32_t findVulkanMemoryType(const VkPhysicalDeviceMemoryProperties& memory, std::uint32_t typeBits,
                                   VkMemoryPropertyFlags required);

// An exclusive buffer of `size` bytes bound to new memory of the given kind.
void createVulkanBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, VkDeviceSize size,
                        VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryFlags, VulkanBuffer& buffer);
// The same in host-visible, host-coherent memory mapped whole into `mapping`
// for the buffer's life; a failed mapping raises with `mapCallText`.
void createMappedVulkanBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, VkDeviceSize size,
                              VkBufferUsageFlags usage, std::string_view mapCallText, VulkanBuffer& buffer);
// Unmaps, destroys and frees.
void destroyVulkanBuffer(VkDevice device, VulkanBuffer& buffer);

// A 2-D image of one level and one layer, optimal tiling, exclusive, in
// UNDEFINED layout, bound to new memory of the given kind, with one colour
// view over it.
void createVulkanImage(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, std::uint32_t width,
                       std::uint32_t height, VkFormat format, VkImageUsageFlags usage,
                       VkMemoryPropertyFlags memoryFlags, VulkanImage& image);
// Destroys the view and the image and frees the memory; the layout is
// UNDEFINED again.
void destroyVulkanImage(VkDevice device, VulkanImage& image);

// A compute pipeline running `code`'s "main" over one set whose binding i is
// one descriptor of bindings[i]'s type (in the compute stage), with
// `pushConstantBytes` of push constants, and a pool holding `setCount` sets
// (1 up to one per frame in flight), allocated into the first entries of
// descriptorSets. The caller writes the sets.
void createVulkanComputeProgram(VkDevice device, std::span<const VulkanProgramBinding> bindings,
                                std::uint32_t pushConstantBytes, std::span<const std::uint32_t> code,
                                std::uint32_t setCount, VulkanComputeProgram& program);
// Writes of one storage-buffer or storage-image descriptor into binding
// `binding` of `set`; the info must outlive the vkUpdateDescriptorSets call.
VkWriteDescriptorSet vulkanStorageBufferWrite(VkDescriptorSet set, std::uint32_t binding,
                                              const VkDescriptorBufferInfo& info);
VkWriteDescriptorSet vulkanStorageImageWrite(VkDescriptorSet set, std::uint32_t binding,
                                             const VkDescriptorImageInfo& info);
// Destroys the pool (which frees the sets), the pipeline and both layouts.
void destroyVulkanComputeProgram(VkDevice device, VulkanComputeProgram& program);

// Destroys the per-image semaphores and the swap chain.
void destroyVulkanSwapchain(VkDevice device, VulkanSwapchain& swapchain);

}  // namespace tavrin
