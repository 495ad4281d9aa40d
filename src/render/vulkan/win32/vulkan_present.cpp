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
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_functions.h"

namespace tavrin {
namespace {

std::uint32_t clientSize(std::int32_t size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0; }

void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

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
        resizeVulkanRenderer(vkCtx, target, clientSize(target.clientWidth), clientSize(target.clientHeight));
        return false;
    }
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        throw std::runtime_error(vulkanAcquisitionFailureText(result));
    }
    if (result == VK_SUBOPTIMAL_KHR) vkCtx.swapchain.outdated = true;
    return true;
}

void submitVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target) {
    const std::uint32_t frame = vkCtx.currentFrame;
    const std::uint32_t i = vkCtx.imageIndex;
    const VkCommandBuffer cmdBuf = vkCtx.commandBuffers[frame];
    const VkImage swapchainImage = vkCtx.swapchain.images[i];
    VulkanImage& texture = vkCtx.texture;
    const VulkanComputeProgram& program = vkCtx.rgbToImage;
    const std::uint32_t w = texture.width;
    const std::uint32_t h = texture.height;

    TAVRIN_VK_CHECK(vkResetCommandBuffer(cmdBuf, 0));
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    TAVRIN_VK_CHECK(vkBeginCommandBuffer(cmdBuf, &beginInfo));

    // The swap-chain image's previous contents are discarded. Its layout
    // transition must come after the acquisition: the submission waits for
    // the image-available semaphore at the transfer stage, so the barrier
    // starts at that same stage, which chains it to the wait. (Starting it at
    // the top of the pipe would let the transition run before the
    // presentation engine has released the image.)
    imageBarrier(cmdBuf, swapchainImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);

    // Fill the texture from the frame's input slice, converted on the GPU.
    const VkImageLayout old = texture.layout;
    const bool afterCopy = old == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    const VkAccessFlags srcAccess = afterCopy ? VK_ACCESS_TRANSFER_READ_BIT : 0;
    const VkPipelineStageFlags srcStage = afterCopy ? VK_PIPELINE_STAGE_TRANSFER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    imageBarrier(cmdBuf, texture.image, old, VK_IMAGE_LAYOUT_GENERAL, srcAccess, VK_ACCESS_SHADER_WRITE_BIT, srcStage,
                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    vkCmdBindPipeline(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline);
    vkCmdBindDescriptorSets(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipelineLayout, 0, 1,
                            &program.descriptorSets[frame], 0, nullptr);
    const std::uint32_t size[2] = {w, h};
    vkCmdPushConstants(cmdBuf, program.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(size), size);
    vkCmdDispatch(cmdBuf, vulkanGroupCount(w), vulkanGroupCount(h), 1);
    imageBarrier(cmdBuf, texture.image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                 VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                 VK_PIPELINE_STAGE_TRANSFER_BIT);
    texture.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;

    const VkExtent2D extent = vkCtx.swapchain.extent;
    const BlitTarget rect = letterboxTarget(extent.width, extent.height, w, h, target.raycastActive);
    if (rect.clearBars) {
        const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 0.0f}};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmdBuf, swapchainImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
        VkMemoryBarrier clearDone{};
        clearDone.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        clearDone.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        clearDone.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(cmdBuf, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &clearDone,
                             0, nullptr, 0, nullptr);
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
    imageBarrier(cmdBuf, swapchainImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                 VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    TAVRIN_VK_CHECK(vkEndCommandBuffer(cmdBuf));

    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &vkCtx.imageAvailableSemaphores[frame];
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmdBuf;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &vkCtx.swapchain.renderFinishedSemaphores[i];
    TAVRIN_VK_CHECK(vkResetFences(vkCtx.device, 1, &vkCtx.inFlightFences[frame]));
    TAVRIN_VK_CHECK(vkQueueSubmit(vkCtx.graphicsQueue, 1, &submit, vkCtx.inFlightFences[frame]));

    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = &vkCtx.swapchain.renderFinishedSemaphores[i];
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vkCtx.swapchain.swapchain;
    presentInfo.pImageIndices = &i;
    checkPresentResult(vkCtx, vkQueuePresentKHR(vkCtx.graphicsQueue, &presentInfo));
    vkCtx.currentFrame = (vkCtx.currentFrame + 1) % vulkanFramesInFlight;
    if (vkCtx.swapchain.outdated) {
        resizeVulkanRenderer(vkCtx, target, clientSize(target.clientWidth), clientSize(target.clientHeight));
    }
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
