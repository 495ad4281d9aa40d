// Presenting a frame through Vulkan: acquire a swap-chain image for one of the
// two frames in flight, copy the changed rows of the RGB24 picture into the
// frame's input slice, convert the slice into the texture on the GPU, scale
// the texture into the swap-chain image with black bars, submit and present.

#include <cstring>
#include <stdexcept>

#include "render/changed_rows.h"
#include "render/letterbox.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/vulkan_program_layout.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_commands.h"
#include "render/vulkan/win32/vulkan_functions.h"

namespace tavrin {
namespace {

void copyRowRun(VulkanContext& vkCtx, const RowRun& run) {
    const std::uint32_t s = vkCtx.currentFrame;
    const std::uint64_t rowBytes = std::uint64_t{vkCtx.texture.width} * 3;
    auto* destination = static_cast<std::uint8_t*>(vkCtx.rgbInput.mapping) + s * vkCtx.rgbInputSliceSize;
    const std::uint64_t offset = run.first * rowBytes;
    std::memcpy(destination + offset, vkCtx.previousFrames[s].data() + offset, (run.last - run.first + 1) * rowBytes);
}

}  // namespace

void checkPresentResult(VulkanContext& vkCtx, VkResult result) {
    if (result == VK_SUCCESS) return;
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) {
        vkCtx.swapchain.outdated = true;
        return;
    }
    throw std::runtime_error(vulkanPresentationFailureText(result));
}

bool acquireVulkanImage(VulkanContext& vkCtx, const PresentTarget& target) {
    // Nothing to draw into: no swap chain yet, an empty client area or a
    // minimised window. The frame is skipped, not failed.
    if (vkCtx.swapchain.swapchain == VK_NULL_HANDLE || target.clientWidth < 1 || target.clientHeight < 1) return false;
    if (target.window != nullptr && IsIconic(static_cast<HWND>(target.window))) return false;

    const std::uint32_t frame = vkCtx.currentFrame;
    TAVRIN_VK_CHECK(vkWaitForFences(vkCtx.device, 1, &vkCtx.inFlightFences[frame], VK_TRUE, UINT64_MAX));
    const VkResult result = vkAcquireNextImageKHR(vkCtx.device, vkCtx.swapchain.swapchain, UINT64_MAX,
                                                  vkCtx.imageAvailableSemaphores[frame], VK_NULL_HANDLE,
                                                  &vkCtx.imageIndex);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        resizeVulkanRenderer(vkCtx, target, vulkanClientSize(target.clientWidth), vulkanClientSize(target.clientHeight));
        return false;
    }
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        throw std::runtime_error(vulkanAcquisitionFailureText(result));
    }
    if (result == VK_SUBOPTIMAL_KHR) vkCtx.swapchain.outdated = true;
    return true;
}

void recordTextureToSwapchain(VulkanContext& vkCtx, const PresentTarget& target, VkCommandBuffer cmdBuf) {
    const VkImage swapchainImage = vkCtx.swapchain.images[vkCtx.imageIndex];
    const VulkanImage& texture = vkCtx.texture;
    const std::uint32_t w = texture.width;
    const std::uint32_t h = texture.height;
    const VkExtent2D extent = vkCtx.swapchain.extent;
    const BlitTarget rect = letterboxTarget(extent.width, extent.height, w, h, target.raycastActive);
    if (rect.clearBars) {
        const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 0.0f}};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmdBuf, swapchainImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
        recordVulkanMemoryBarrier(cmdBuf, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    }
    const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    if (!vulkanFrameNeedsBlit(extent, w, h, vkCtx.swapchain.format)) {
        VkImageCopy copy{};
        copy.srcSubresource = layers;
        copy.dstSubresource = layers;
        copy.extent = {w, h, 1};
        vkCmdCopyImage(cmdBuf, texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchainImage,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    } else {
        VkImageBlit blit{};
        blit.srcSubresource = layers;
        blit.srcOffsets[0] = {0, 0, 0};
        blit.srcOffsets[1] = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 1};
        blit.dstSubresource = layers;
        blit.dstOffsets[0] = {rect.x0, rect.y0, 0};
        blit.dstOffsets[1] = {rect.x1, rect.y1, 1};
        vkCmdBlitImage(cmdBuf, texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchainImage,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    }
}

void submitVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target) {
    const std::uint32_t frame = vkCtx.currentFrame;
    VulkanImage& texture = vkCtx.texture;
    const VulkanComputeProgram& program = vkCtx.rgbToImage;
    const std::uint32_t w = texture.width;
    const std::uint32_t h = texture.height;

    const VkCommandBuffer cmdBuf = beginVulkanFrameCommands(vkCtx);
    recordSwapchainImageForTransfer(vkCtx, cmdBuf);

    // Fill the texture from the frame's input slice, converted on the GPU.
    recordTextureForCompute(cmdBuf, texture);
    vkCmdBindPipeline(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline);
    vkCmdBindDescriptorSets(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipelineLayout, 0, 1,
                            &program.descriptorSets[frame], 0, nullptr);
    const RgbToImageConstants size{w, h};
    vkCmdPushConstants(cmdBuf, program.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof size, &size);
    vkCmdDispatch(cmdBuf, vulkanGroupCount(w), vulkanGroupCount(h), 1);
    recordTextureForTransfer(cmdBuf, texture);

    recordTextureToSwapchain(vkCtx, target, cmdBuf);
    submitAndPresentVulkanFrame(vkCtx, target, cmdBuf);
}

void renderVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target, PresentedFrame picture) {
    if (picture.empty()) return;  // no view video, or one without frames
    if (!acquireVulkanImage(vkCtx, target)) return;  // nothing uploaded: forceFullUpload stays as it was
    const std::uint32_t s = vkCtx.currentFrame;
    const bool forced = vkCtx.forceFullUpload[s];
    const auto rows = collectChangedRows(picture, vkCtx.previousFrames[s], static_cast<std::int32_t>(vkCtx.texture.width),
                                         static_cast<std::int32_t>(vkCtx.texture.height), forced);
    vkCtx.forceFullUpload[s] = false;
    // Slice s was last written on this slot's previous turn, so it already
    // holds previousFrames[s]: only the rows that differ from it are copied.
    for (const RowRun& run : groupRowRuns(rows)) copyRowRun(vkCtx, run);
    submitVulkanFrame(vkCtx, target);
}

}  // namespace tavrin
