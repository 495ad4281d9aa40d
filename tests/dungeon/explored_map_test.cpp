#include "dungeon/explored_map.h"

#include <algorithm>
#include <cmath>

#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonTest;

class ExploredMap : public DungeonTest {
protected:
    static bool seen(int x, int y) { return engineState.raycast.exploredMap[static_cast<std::size_t>(y) * 59 + x] != 0; }
    static std::size_t seenCount() {
        const auto& explored = engineState.raycast.exploredMap;
        return static_cast<std::size_t>(std::count(explored.begin(), explored.end(), 1));
    }
};

TEST(ExploredRayCount, AQuarterOfTheClientWidthWithinBounds) {
    const int cases[][2] = {{400, 128}, {1000, 250}, {2000, 384}, {0, 128}, {-640, 128}, {1539, 384}, {515, 128}, {516, 129}};
    for (const auto& c : cases) EXPECT_EQ(exploredRayCount(c[0]), c[1]) << c[0];
}

TEST_F(ExploredMap, FirstPassAfterEntryMarksTheVisibleFloorWithinTwelveCells) {
    enterDungeon();
    const std::uint64_t revision = engineState.raycast.exploredRevision;
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_EQ(engineState.raycast.exploredRevision, revision + 1);
    EXPECT_TRUE(seen(29, 107)) << "the player's cell";
    EXPECT_TRUE(seen(29, 96)) << "eleven cells up the corridor";
    EXPECT_FALSE(seen(29, 95)) << "beyond twice the light's range";
    EXPECT_TRUE(seen(28, 106));
    EXPECT_TRUE(seen(30, 106));
    EXPECT_FALSE(seen(28, 107)) << "straight beside the player lies outside a 90-degree view";
    EXPECT_FALSE(seen(29, 108)) << "behind the player";
    for (int y = 0; y < 109; ++y) {
        for (int x = 0; x < 59; ++x) {
            if (!seen(x, y)) continue;
            EXPECT_FALSE(isSolidWallTile(basementMap[y][x])) << "walls are never marked: " << x << ", " << y;
            EXPECT_LE(std::hypot(x + 0.5f - 29.5f, y + 0.5f - 107.5f), 12.0f + 1.5f) << x << ", " << y;
            EXPECT_LE(y, 107) << "nothing behind a player looking north";
        }
    }
}

TEST_F(ExploredMap, TheSameViewCastsNoRays) {
    enterDungeon();
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    const std::uint64_t revision = engineState.raycast.exploredRevision;
    // Forget the marks behind the cache's back: a pass that casts rays would set them again.
    std::fill(engineState.raycast.exploredMap.begin(), engineState.raycast.exploredMap.end(), 0);
    engineState.raycast.player.angle += 5e-5f;
    engineState.raycast.player.x += 5e-5f;
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_EQ(seenCount(), 0u);
    EXPECT_EQ(engineState.raycast.exploredRevision, revision);

    engineState.raycast.player.angle += 2e-4f;
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_GT(seenCount(), 20u);
    EXPECT_EQ(engineState.raycast.exploredRevision, revision + 1);
}

TEST_F(ExploredMap, ANewMazeRevisionOrMultiplierCastsAgain) {
    enterDungeon();
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    auto& explored = engineState.raycast.exploredMap;
    std::fill(explored.begin(), explored.end(), 0);
    ++engineState.raycast.mapRevision;
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_GT(seenCount(), 20u);

    std::fill(explored.begin(), explored.end(), 0);
    raycastSettings.fovMul = 0.1f;
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_TRUE(seen(29, 100));
    EXPECT_FALSE(seen(28, 107)) << "a narrow view sees nothing beside the player";
}

TEST_F(ExploredMap, ANothingNewPassLeavesTheRevision) {
    enterDungeon();
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    const std::uint64_t revision = engineState.raycast.exploredRevision;
    engineState.raycast.player.x += 0.001f;  // a new view that sees the same cells
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_EQ(engineState.raycast.exploredRevision, revision);
}

TEST_F(ExploredMap, AWronglySizedLayerIsReplacedAndCounts) {
    enterDungeon();
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    const std::uint64_t revision = engineState.raycast.exploredRevision;
    engineState.raycast.exploredMap.assign(10, 1);
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);  // same view, but the layer changed
    ASSERT_EQ(engineState.raycast.exploredMap.size(), 6431u);
    EXPECT_TRUE(seen(29, 107));
    EXPECT_EQ(engineState.raycast.exploredRevision, revision + 1);
}

TEST_F(ExploredMap, NothingWithoutAMaze) {
    engineState.raycast.exploredMap.assign(3, 7);
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_EQ(engineState.raycast.exploredMap.size(), 3u);
    EXPECT_EQ(engineState.raycast.exploredRevision, 0u);
}

TEST_F(ExploredMap, APoseOutsideTheGridMarksNothingInside) {
    enterDungeon();
    engineState.raycast.player = {-5.0f, 50.0f, 0.0f, 1.5f};  // looking at the outer wall from outside
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_EQ(seenCount(), 0u);
    engineState.raycast.player = {1e30f, 50.0f, 0.0f, 1.5f};
    updateExploredMap(engineState.raycast, engineState.clientWidth, runtime().exploredViewCache);
    EXPECT_EQ(seenCount(), 0u);
}

}  // namespace
}  // namespace tavrin
