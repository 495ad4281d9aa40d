#include "render/vulkan/win32/vulkan_commands.h"

#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_functions.h"

namespace tavrin {

void recordVulkanImageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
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

void recordVulkanMemoryBarrier(VkCommandBuffer cmd, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                               VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

VkCommandBuffer beginVulkanFrameCommands(VulkanContext& vkCtx) {
    const VkCommandBuffer cmdBuf = vkCtx.commandBuffers[vkCtx.currentFrame];
    TAVRIN_VK_CHECK(vkResetCommandBuffer(cmdBuf, 0));
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    TAVRIN_VK_CHECK(vkBeginCommandBuffer(cmdBuf, &beginInfo));
    return cmdBuf;
}

void recordSwapchainImageForTransfer(const VulkanContext& vkCtx, VkCommandBuffer cmd) {
    // The submission waits for the image-available semaphore at the transfer
    // stage, so the transition starts at that same stage, which chains it to
    // the wait. (Starting it at the top of the pipe would let it run before
    // the presentation engine has released the image.)
    recordVulkanImageBarrier(cmd, vkCtx.swapchain.images[vkCtx.imageIndex], VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
}

void recordTextureForCompute(VkCommandBuffer cmd, VulkanImage& texture) {
    // The last frame left it as the copy's source (or it is new); the copy's
    // read must finish before the program writes.
    const bool afterCopy = texture.layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    recordVulkanImageBarrier(cmd, texture.image, texture.layout, VK_IMAGE_LAYOUT_GENERAL,
                             afterCopy ? VK_ACCESS_TRANSFER_READ_BIT : 0, VK_ACCESS_SHADER_WRITE_BIT,
                             afterCopy ? VK_PIPELINE_STAGE_TRANSFER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    texture.layout = VK_IMAGE_LAYOUT_GENERAL;
}

void recordTextureForTransfer(VkCommandBuffer cmd, VulkanImage& texture) {
    recordVulkanImageBarrier(cmd, texture.image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    texture.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

void submitAndPresentVulkanFrame(VulkanContext& vkCtx, const PresentTarget& target, VkCommandBuffer cmdBuf) {
    const std::uint32_t frame = vkCtx.currentFrame;
    const std::uint32_t i = vkCtx.imageIndex;
    recordVulkanImageBarrier(cmdBuf, vkCtx.swapchain.images[i], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_WRITE_BIT, 0,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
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
        resizeVulkanRenderer(vkCtx, target, vulkanClientSize(target.clientWidth), vulkanClientSize(target.clientHeight));
    }
}

}  // namespace tavrin
