#include <gtest/gtest.h>

#include "render/vulkan/vulkan_context.h"

namespace tavrin {
namespace {

TEST(VulkanContext, DefaultRecordHoldsNothingAndForcesTheFirstUploads) {
    const VulkanContext ctx;
    EXPECT_EQ(ctx.instance, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.device, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.swapchain.swapchain, VK_NULL_HANDLE);
    EXPECT_TRUE(ctx.swapchain.images.empty());
    EXPECT_TRUE(ctx.swapchain.renderFinishedSemaphores.empty());
    EXPECT_FALSE(ctx.swapchain.outdated);
    EXPECT_EQ(ctx.commandBuffers[1], VK_NULL_HANDLE);
    EXPECT_EQ(ctx.currentFrame, 0u);
    EXPECT_EQ(ctx.texture.image, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.texture.layout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(ctx.texture.width, 0u);
    EXPECT_EQ(ctx.rgbInput.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.rgbInput.mapping, nullptr);
    EXPECT_EQ(ctx.rgbToImage.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.rgbToImage.descriptorSets[1], VK_NULL_HANDLE);
    EXPECT_TRUE(ctx.forceFullUpload[0]);
    EXPECT_TRUE(ctx.forceFullUpload[1]);
    EXPECT_EQ(ctx.raycast.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.tileMap.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.raycastUpload.mapping, nullptr);
    EXPECT_EQ(ctx.raycastUploads.uploadedMap, nullptr);
    EXPECT_FALSE(ctx.raycastUploads.ghostWasVisible);
    EXPECT_TRUE(ctx.raycastDescriptorsDirty);
}

TEST(VulkanContext, AssigningADefaultRecordResetsEveryField) {
    VulkanContext ctx;
    ctx.currentFrame = 1;
    ctx.texture.width = 640;
    ctx.texture.layout = VK_IMAGE_LAYOUT_GENERAL;
    ctx.swapchain.images.assign(3, VK_NULL_HANDLE);
    ctx.swapchain.outdated = true;
    ctx.forceFullUpload = {false, false};
    ctx.previousFrames[0].assign(10, 1);
    ctx.raycastUploads.uploadSliceSize = 4096;
    ctx.raycastDescriptorsDirty = false;
    ctx = VulkanContext{};
    EXPECT_EQ(ctx.currentFrame, 0u);
    EXPECT_EQ(ctx.texture.width, 0u);
    EXPECT_EQ(ctx.texture.layout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_TRUE(ctx.swapchain.images.empty());
    EXPECT_FALSE(ctx.swapchain.outdated);
    EXPECT_TRUE(ctx.forceFullUpload[0]);
    EXPECT_TRUE(ctx.previousFrames[0].empty());
    EXPECT_EQ(ctx.raycastUploads.uploadSliceSize, 0u);
    EXPECT_TRUE(ctx.raycastDescriptorsDirty);
}

}  // namespace
}  // namespace tavrin
