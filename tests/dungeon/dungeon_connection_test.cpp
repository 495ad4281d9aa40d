#include "dungeon/dungeon_connection.h"

#include <algorithm>

#include "dungeon/ghost_chase.h"
#include "dungeon/map_overlay.h"
#include "dungeon_test_support.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonTest;

class DungeonConnection : public DungeonTest {
protected:
    void TearDown() override {
        dungeonHooks = DungeonHooks{};
        engineState.session.viewHooks.erase("raycast");
        DungeonTest::TearDown();
    }
};

TEST_F(DungeonConnection, InstallsTheEngineHooksAndTheRaycastViewHook) {
    connectDungeon();
    ASSERT_TRUE(engineState.session.viewHooks.count("raycast"));
    EXPECT_NE(dungeonHooks.clearRaycastKeys, nullptr);
    EXPECT_NE(dungeonHooks.raycastKeyDown, nullptr);
    EXPECT_NE(dungeonHooks.raycastKeyUp, nullptr);
    EXPECT_NE(dungeonHooks.enterRaycastMode, nullptr);
    EXPECT_NE(dungeonHooks.moveRaycastPlayer, nullptr);
    EXPECT_NE(dungeonHooks.raycastView, nullptr);
    EXPECT_NE(dungeonHooks.applyMouseLook, nullptr);
    EXPECT_NE(dungeonHooks.recenterMouseLook, nullptr);
    EXPECT_NE(dungeonHooks.showDungeonCursor, nullptr);
    EXPECT_NE(dungeonHooks.hideDungeonCursor, nullptr);
    EXPECT_EQ(dungeonHooks.updateGhostChase, &updateGhostChase);
    EXPECT_EQ(dungeonHooks.resetGhostChase, &resetGhostChase);
    EXPECT_EQ(dungeonHooks.handleRaycastVideoRef, &handleRaycastVideoRef);
    EXPECT_EQ(dungeonHooks.isGhostVisible, &isGhostVisible);
    EXPECT_EQ(dungeonHooks.resumeGhostClock, &resumeGhostClock);
    EXPECT_EQ(dungeonHooks.showMapOverlay, &showMapOverlay);
    EXPECT_EQ(dungeonHooks.hideMapOverlay, &hideMapOverlay);
    ASSERT_NE(dungeonHooks.mapOverlayToggled, nullptr);
    dungeonHooks.showMapOverlay();
    EXPECT_TRUE(dungeonHooks.mapOverlayToggled());
    dungeonHooks.hideMapOverlay();
    EXPECT_FALSE(dungeonHooks.mapOverlayToggled());
    EXPECT_EQ(dungeonHooks.shutdownGhostChase, &shutdownGhostChase);

    engineState.session.viewHooks["raycast"](engineState);
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_EQ(engineState.raycast.map, &basementMap);
    dungeonHooks.raycastKeyDown('W');
    EXPECT_TRUE(raycastKeys['W']);
    dungeonHooks.raycastKeyUp('W');
    EXPECT_FALSE(raycastKeys['W']);
    dungeonHooks.raycastKeyDown('D');
    dungeonHooks.clearRaycastKeys();
    EXPECT_FALSE(raycastKeys['D']);
    dungeonHooks.applyMouseLook(40, 0);
    EXPECT_NEAR(engineState.raycast.player.angle, 3.1415927f * 1.5f + 0.1f, 1e-5f);
    dungeonHooks.showDungeonCursor();
    EXPECT_FALSE(dungeonCursorHidden());
    dungeonHooks.hideDungeonCursor();
    EXPECT_TRUE(dungeonCursorHidden());
}

TEST_F(DungeonConnection, TheFrameReloadsTheSettingsBeforeTheFogOfWar) {
    enterDungeon();
    appConfig["raycastFovMul"] = 0.1;  // a narrow view: nothing beside the player is seen
    appConfig["raycastSupersample"] = 4;
    engineState.clientWidth = 800;
    engineState.clientHeight = 400;
    engineState.measuredFps = 59.6;
    const RaycastView view = dungeonRaycastView();
    EXPECT_FLOAT_EQ(raycastSettings.fovMul, 0.1f);
    const auto& explored = engineState.raycast.exploredMap;
    EXPECT_EQ(explored[107 * 59 + 29], 1);
    EXPECT_EQ(explored[106 * 59 + 28], 0) << "the fog used the configured multiplier";
    EXPECT_EQ(view.exploredRevision, engineState.raycast.exploredRevision);
    EXPECT_EQ(view.exploredMap.data(), explored.data());
    EXPECT_EQ(view.map, &basementMap);
    EXPECT_EQ(view.mapRevision, engineState.raycast.mapRevision);
    EXPECT_FLOAT_EQ(view.player.y, 107.5f);
    EXPECT_FLOAT_EQ(view.constants.fovMul, 0.1f);
    EXPECT_EQ(view.constants.screenWidth, 800u);
    EXPECT_EQ(view.constants.screenHeight, 400u);
    EXPECT_EQ(view.constants.supersample, 4u);
    EXPECT_EQ(view.constants.measuredFPS, 60u);
    EXPECT_FLOAT_EQ(view.constants.playerY, 107.5f);
    EXPECT_FALSE(view.ghostVisible);
    ASSERT_EQ(view.ghostBlock.size(), ghostBillboardWordCount);
    EXPECT_EQ(view.ghostBlock[0], 0u) << "no ghost is drawn while none chases";
}

TEST_F(DungeonConnection, WithoutAMazeTheFrameHasNothingToDraw) {
    const RaycastView view = dungeonRaycastView();
    EXPECT_EQ(view.map, nullptr);
    EXPECT_EQ(view.constants.screenWidth, 0u);
    EXPECT_TRUE(engineState.raycast.exploredMap.empty());
}

}  // namespace
}  // namespace tavrin
