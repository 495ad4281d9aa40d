#pragma once
// The steps every frame the back end draws shares, whatever fills the texture
// (the picture's conversion or the dungeon view's program): the frame's
// command buffer begun, the texture moved between the compute program and the
// copy into the swap-chain image, that image made ready to be written and,
// at the end, presented.

#include "render/renderer_backend.h"
#include "render/vulkan/vulkan_api.h"
#include "render/vulkan/vulkan_context.h"

namespace tavrin {

// One image barrier over the colour level and layer of `image`.
void recordVulkanImageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                              VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                              VkPipelineStageFlags dstStage);

// One global memory barrier.
void recordVulkanMemoryBarrier(VkCommandBuffer cmd, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                               VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage);

// Resets and begins the current frame in flight's command buffer (one
// submission) and returns it.
VkCommandBuffer beginVulkanFrameCommands(VulkanContext& vkCtx);

// The acquired swap-chain image, its old contents discarded, made the
// destination of transfers.
void recordSwapchainImageForTransfer(const VulkanContext& vkCtx, VkCommandBuffer cmd);

// The texture made writable by a compute program (GENERAL), after whatever
// read it last; then, once the program has written it, the source of the
// copy into the swap-chain image. `texture.layout` follows.
void recordTextureForCompute(VkCommandBuffer cmd, VulkanImage& texture);
void recordTextureForTransfer(VkCommandBuffer cmd, VulkanImage& texture);

// Ends the frame: the swap-chain image made presentable, the command buffer
// ended and submitted (waiting for the acquisition, signalling the image's
// semaphore, fencing the frame), the image presented and the next frame in
// flight made current. A swap chain found outdated is rebuilt at the
// target's client size.
void submitAndPresentVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target, VkCommandBuffer cmdBuf);

}  // namespace tavrin
