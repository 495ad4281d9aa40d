#include <gtest/gtest.h>

#include "render/vulkan/vulkan_context.h"

namespace tavrin {
namespace {

TEST(VulkanContext, DefaultRecordHoldsNothingAndForcesTheFirstUploads) {
    const VulkanContext ctx;
    EXPECT_EQ(ctx.instance, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.device, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.swapchain, VK_NULL_HANDLE);
    EXPECT_TRUE(ctx.swapchainImages.empty());
    EXPECT_TRUE(ctx.renderFinishedSemaphores.empty());
    EXPECT_EQ(ctx.currentFrame, 0u);
    EXPECT_FALSE(ctx.swapchainOutdated);
    EXPECT_FALSE(ctx.computeUpload);
    EXPECT_FALSE(ctx.ghostWasVisible);
    EXPECT_TRUE(ctx.raycastDescriptorsDirty);
    EXPECT_EQ(ctx.textureLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_TRUE(ctx.forceFullUpload[0]);
    EXPECT_TRUE(ctx.forceFullUpload[1]);
    EXPECT_EQ(ctx.mappedRGBInput, nullptr);
    EXPECT_EQ(ctx.textureWidth, 0u);
    EXPECT_EQ(ctx.computeDescSets[1], VK_NULL_HANDLE);
}

TEST(VulkanContext, AssigningADefaultRecordResetsEveryField) {
    VulkanContext ctx;
    ctx.currentFrame = 1;
    ctx.textureWidth = 640;
    ctx.forceFullUpload = {false, false};
    ctx.previousFrames[0].assign(10, 1);
    ctx.raycastDescriptorsDirty = false;
    ctx = VulkanContext{};
    EXPECT_EQ(ctx.currentFrame, 0u);
    EXPECT_EQ(ctx.textureWidth, 0u);
    EXPECT_TRUE(ctx.forceFullUpload[0]);
    EXPECT_TRUE(ctx.previousFrames[0].empty());
    EXPECT_TRUE(ctx.raycastDescriptorsDirty);
}

}  // namespace
}  // namespace tavrin
