#include "render/vulkan/vulkan_context.h"

#include <vector>

#include <gtest/gtest.h>

#include "render/vulkan/raycast_uploads.h"

namespace tavrin {
namespace {

// What a record asks for on its first frame: the 2-D picture uploaded whole in
// both frames in flight, the dungeon's descriptors written, and its buffers
// made and filled.
void expectEverythingOnTheFirstFrame(const VulkanContext& record, const RaycastUploadInputs& dungeon) {
    EXPECT_EQ(record.currentFrame, 0u);
    EXPECT_TRUE(record.forceFullUpload[0] && record.forceFullUpload[1]);
    EXPECT_TRUE(record.previousFrames[0].empty() && record.previousFrames[1].empty());
    EXPECT_TRUE(record.raycastDescriptorsDirty);
    const RaycastUploadPlan plan = planRaycastUploads(record.raycastUploads, dungeon);
    EXPECT_FALSE(plan.recordNothing);
    EXPECT_TRUE(plan.recreateTileBuffer && plan.recreateGhostBuffer && plan.recreateUploadBuffer);
    EXPECT_TRUE(plan.uploadTiles);
}

// A fresh record, and a used one reset the way shutdown resets it.
TEST(VulkanContext, AFreshOrResetRecordUploadsEverythingOnItsFirstFrame) {
    const std::vector<std::uint8_t> maze(59 * 109, 1);
    RaycastUploadInputs dungeon;
    dungeon.map = maze.data();
    dungeon.mapWidth = 59;
    dungeon.mapHeight = 109;
    dungeon.exploredRevision = 1;
    dungeon.ghostWords = 131080;

    {
        SCOPED_TRACE("fresh");
        expectEverythingOnTheFirstFrame(VulkanContext{}, dungeon);
    }

    VulkanContext used;
    used.currentFrame = 1;
    used.forceFullUpload = {false, false};
    used.previousFrames[0].assign(10, 1);
    used.raycastDescriptorsDirty = false;
    noteRaycastUploads(used.raycastUploads, planRaycastUploads(used.raycastUploads, dungeon), dungeon);
    ASSERT_TRUE(planRaycastUploads(used.raycastUploads, dungeon).recordNothing) << "the used record is up to date";
    used = VulkanContext{};
    SCOPED_TRACE("reset");
    expectEverythingOnTheFirstFrame(used, dungeon);
}

}  // namespace
}  // namespace tavrin
