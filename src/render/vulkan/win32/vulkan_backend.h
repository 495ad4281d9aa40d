#pragma once
// The Vulkan presentation back end: set-up, resize and shut-down of the device
// and swap chain (vulkan_device.cpp), the texture set with its buffers and
// compute pipelines (vulkan_texture_set.cpp) and the presentation of a frame
// (vulkan_present.cpp). All state lives in vkCtx; main thread only. The
// operations of the back end's record (vulkan_entry.h) receive the window and
// its size as a PresentTarget.

#include <windows.h>

#include <cstdint>

#include "render/presented_frame.h"
#include "render/renderer_backend.h"
#include "render/vulkan/vulkan_api.h"
#include "render/vulkan/win32/vulkan_entry.h"

namespace tavrin {

// Device and swap chain: initVulkanRenderer, resizeVulkanRenderer,
// shutdownVulkanRenderer (vulkan_entry.h) and
void createVulkanSwapchain(std::uint32_t width, std::uint32_t height);
std::uint64_t scoreVulkanDevice(VkPhysicalDevice physicalDevice);

// Texture set, buffers and pipelines.
void recreateVulkanTextureSet(std::uint32_t width, std::uint32_t height);
void destroyVulkanTextureSet();
void destroyStagingBuffer();
void destroyVulkanPipelines();
void createVulkanBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryFlags,
                        VkBuffer& buffer, VkDeviceMemory& memory);
void recreateDeviceBuffer(VkDeviceSize size, VkBuffer& buffer, VkDeviceMemory& memory);
std::uint32_t findVulkanMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required);

// The dungeon view: renderVulkanRaycast (vulkan_entry.h) and its pipeline,
// built with the texture set (a failure only leaves raycastPipeline null),
// its descriptors and its per-frame uploads.
void createVulkanRaycastPipeline();
void writeRaycastDescriptors();
void uploadRaycastInputs(const RaycastView& view, VkCommandBuffer cmd);

// Presentation: renderVulkanFrame (vulkan_entry.h) and
bool acquireVulkanImage(const PresentTarget& target);
void submitVulkanFrame(const PresentTarget& target);
void checkPresentResult(VkResult result);

}  // namespace tavrin
