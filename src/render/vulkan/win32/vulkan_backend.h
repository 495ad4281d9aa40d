#pragma once
// The Vulkan presentation back end over a context record it is given: set-up,
// resize and shut-down of the device and swap chain (vulkan_device.cpp), the
// texture set with its input buffer and conversion program
// (vulkan_texture_set.cpp), the presentation of a frame (vulkan_present.cpp)
// and the dungeon view (vulkan_raycast.cpp), whose frames share the recording
// steps of vulkan_commands.h. The back end's record of
// operations (vulkan_entry.h) runs them over the process-wide `vkCtx`. Main
// thread only.

#include <cstdint>

#include "render/presented_frame.h"
#include "render/renderer_backend.h"
#include "render/vulkan/vulkan_api.h"
#include "render/vulkan/vulkan_context.h"

namespace tavrin {

// Device and swap chain. Initialise raises on any failure; what it made
// stays in the record until shutdown, which releases everything the record
// holds and returns it to its default state.
void initVulkanRenderer(VulkanContext& vkCtx, const PresentTarget& target);
void resizeVulkanRenderer(VulkanContext& vkCtx, const PresentTarget& target, std::uint32_t width,
                          std::uint32_t height);
void shutdownVulkanRenderer(VulkanContext& vkCtx);
void createVulkanSwapchain(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height);
// A client size as the swap chain and the texture count it: none below 0.
inline std::uint32_t vulkanClientSize(std::int32_t size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0; }
std::uint64_t scoreVulkanDevice(const VulkanContext& vkCtx, VkPhysicalDevice physicalDevice);

// Texture set: the texture, the RGB24 input buffer and the conversion
// program, rebuilt as a whole at a new size (nothing happens for a zero size).
void recreateVulkanTextureSet(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height);
void destroyVulkanTextureSet(VulkanContext& vkCtx);

// The dungeon view: renderVulkanRaycast and its program, built with the
// texture set (a failure only leaves the program empty), its descriptors and
// its per-frame uploads.
void renderVulkanRaycast(VulkanContext& vkCtx, const PresentTarget& target, const RaycastView& view);
void createVulkanRaycastPipeline(VulkanContext& vkCtx);
void writeRaycastDescriptors(VulkanContext& vkCtx);
void uploadRaycastInputs(VulkanContext& vkCtx, const RaycastView& view, VkCommandBuffer cmd);
void destroyVulkanRaycastResources(VulkanContext& vkCtx);
// The dungeon view drawn on the processor (the raycast program is missing):
// the frame rendered into memory, copied into the frame's staging slice as
// RGBA and from there into the texture.
void renderVulkanRaycastCpu(VulkanContext& vkCtx, const PresentTarget& target, const RaycastView& view);

// Presentation of the 640 x 320 picture; an empty picture draws nothing.
void renderVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target, PresentedFrame picture);
bool acquireVulkanImage(VulkanContext& vkCtx, const PresentTarget& target);
void submitVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target);
// The texture (in TRANSFER_SRC_OPTIMAL) copied or scaled onto the acquired
// swap-chain image (in TRANSFER_DST_OPTIMAL), black bars around a 2-D picture.
void recordTextureToSwapchain(VulkanContext& vkCtx, const PresentTarget& target, VkCommandBuffer cmdBuf);
void checkPresentResult(VulkanContext& vkCtx, VkResult result);

}  // namespace tavrin
