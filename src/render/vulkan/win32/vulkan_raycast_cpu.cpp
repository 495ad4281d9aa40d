// The dungeon view through Vulkan when the raycast program could not be built:
// the frame is drawn on the processor into ordinary memory, copied into the
// frame's staging slice as RGBA and from there into the texture, which goes
// onto the swap-chain image like any picture.

#include "render/bgra_rows.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_commands.h"
#include "render/vulkan/win32/vulkan_functions.h"
#include "render/vulkan/win32/vulkan_resources.h"

namespace tavrin {
namespace {

void ensureStagingBuffer(VulkanContext& vkCtx, std::uint64_t sliceBytes) {
    if (vkCtx.raycastStaging.buffer != VK_NULL_HANDLE && vkCtx.raycastStagingSliceSize == sliceBytes) return;
    // Only a size change of the texture set brings a different slice size,
    // and that rebuild waits for the device and drops the old buffer first.
    destroyVulkanBuffer(vkCtx.device, vkCtx.raycastStaging);
    vkCtx.raycastStagingSliceSize = sliceBytes;
    createMappedVulkanBuffer(
        vkCtx.device, vkCtx.memoryProperties, vulkanFramesInFlight * sliceBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        "vkMapMemory(vkCtx.device, vkCtx.stagingBufferMemory, 0, VK_WHOLE_SIZE, 0, &vkCtx.mappedStagingData)",
        vkCtx.raycastStaging);
}

// The texture made the destination of the copy, after whatever used it last.
void recordTextureForCopyIn(VkCommandBuffer cmd, VulkanImage& texture) {
    VkAccessFlags srcAccess = 0;
    VkPipelineStageFlags srcStage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    if (texture.layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL) {
        srcAccess = VK_ACCESS_TRANSFER_READ_BIT;
        srcStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    } else if (texture.layout == VK_IMAGE_LAYOUT_GENERAL) {
        srcAccess = VK_ACCESS_SHADER_WRITE_BIT;
        srcStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    }
    recordVulkanImageBarrier(cmd, texture.image, texture.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, srcAccess,
                             VK_ACCESS_TRANSFER_WRITE_BIT, srcStage, VK_PIPELINE_STAGE_TRANSFER_BIT);
    texture.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
}

}  // namespace

void renderVulkanRaycastCpu(VulkanContext& vkCtx, const PresentTarget& target, const RaycastView& view) {
    if (!view.maze.usable() || view.drawOnProcessor == nullptr) return;
    if (!acquireVulkanImage(vkCtx, target)) return;
    VulkanImage& texture = vkCtx.texture;
    const std::uint32_t w = texture.width;
    const std::uint32_t h = texture.height;
    const std::uint64_t rowPitch = std::uint64_t{w} * 4;
    const std::uint64_t sliceBytes = rowPitch * h;
    ensureStagingBuffer(vkCtx, sliceBytes);

    // Drawn in cached memory: the renderer writes columns and the overlays
    // read back what they darken, both slow on write-combined memory.
    if (vkCtx.processorFrame.size() != sliceBytes) vkCtx.processorFrame.assign(sliceBytes, 0);
    view.drawOnProcessor(view, vkCtx.processorFrame.data(), rowPitch, static_cast<std::int32_t>(w),
                         static_cast<std::int32_t>(h));
    const std::uint64_t offset = vkCtx.currentFrame * sliceBytes;
    auto* slice = static_cast<std::uint8_t*>(vkCtx.raycastStaging.mapping) + offset;
    copyBgraRowsAsRgba(vkCtx.processorFrame.data(), rowPitch, slice, rowPitch, w, h);

    const VkCommandBuffer cmdBuf = beginVulkanFrameCommands(vkCtx);
    recordSwapchainImageForTransfer(vkCtx, cmdBuf);
    recordTextureForCopyIn(cmdBuf, texture);
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.bufferRowLength = 0;  // tightly packed
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {w, h, 1};
    vkCmdCopyBufferToImage(cmdBuf, vkCtx.raycastStaging.buffer, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    recordVulkanImageBarrier(cmdBuf, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    texture.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    recordTextureToSwapchain(vkCtx, target, cmdBuf);
    submitAndPresentVulkanFrame(vkCtx, target, cmdBuf);
}

}  // namespace tavrin
