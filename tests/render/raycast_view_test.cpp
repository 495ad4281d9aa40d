#include "render/raycast_view.h"

#include <cstring>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(RaycastTypes, PoseStartsWithAQuarterTurnFieldOfView) {
    RaycastPlayer player;
    EXPECT_FLOAT_EQ(player.x, 0.0f);
    EXPECT_FLOAT_EQ(player.angle, 0.0f);
    EXPECT_FLOAT_EQ(player.fov, 3.1415927f * 90.0f / 180.0f);
}

TEST(RaycastTypes, ConstantBlockBytesMatchTheShaderLayout) {
    RaycastConstants block;
    block.playerX = 1.5f;
    block.supersample = 4;
    block.mapOverlayZoom = 4.0f;
    unsigned char bytes[64];
    std::memcpy(bytes, &block, sizeof bytes);
    float x = 0.0f;
    std::uint32_t samples = 0;
    float zoom = 0.0f;
    std::memcpy(&x, bytes + 0, 4);
    std::memcpy(&samples, bytes + 48, 4);
    std::memcpy(&zoom, bytes + 60, 4);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_EQ(samples, 4u);
    EXPECT_FLOAT_EQ(zoom, 4.0f);
}

TEST(RaycastTypes, GridIndexingFollowsRowsOfFiftyNineCells) {
    BasementGrid grid{};
    grid[107][29] = 0xF0;
    const auto* flat = reinterpret_cast<const std::uint8_t*>(grid.data());
    EXPECT_EQ(sizeof(BasementGrid), basementCellCount);
    EXPECT_EQ(flat[107 * 59 + 29], 0xF0);
}

}  // namespace
}  // namespace tavrin
