#include "dungeon/dungeon_connection.h"

#include <algorithm>
#include <vector>

#include "dungeon/ghost_chase.h"
#include "dungeon/map_overlay.h"
#include "dungeon_test_support.h"
#include "engine/dungeon_module.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonTest;

class DungeonConnection : public DungeonTest {
protected:
    void TearDown() override {
        engineState.session.viewHooks.erase("raycast");
        resetGhostChase();
        DungeonTest::TearDown();
    }

    static DungeonModule& dungeon() { return *engineState.dungeon.module; }

    static std::vector<std::uint8_t> drawnOnProcessor(const RaycastView& view) {
        std::vector<std::uint8_t> pixels(std::size_t{160} * 80 * 4, 0);
        view.drawOnProcessor(view, pixels.data(), 160 * 4, 160, 80);
        return pixels;
    }
};

TEST_F(DungeonConnection, RegistersItsModuleAndTheRaycastViewHook) {
    engineState.dungeon.module = nullptr;
    engineState.session.viewHooks.clear();
    connectDungeon(engineState);
    ASSERT_NE(engineState.dungeon.module, nullptr);
    ASSERT_TRUE(engineState.session.viewHooks.count("raycast"));
    engineState.session.viewHooks["raycast"](engineState);
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_EQ(engineState.raycast.map, &basementMap);
    EXPECT_TRUE(dungeonCursorHidden(runtime()));
}

TEST_F(DungeonConnection, EnteringFromTheGrateResetsTheChaseFirst) {
    ghostChase.armed = true;
    ghostChase.active = true;
    dungeon().enter(engineState);
    EXPECT_FALSE(ghostChase.armed);
    EXPECT_FALSE(ghostChase.active);
    EXPECT_FALSE(dungeon().ghostVisible());
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_EQ(engineState.raycast.map, &basementMap);
}

TEST_F(DungeonConnection, KeyEventsHoldAndReleaseTheWalkingKeys) {
    enterDungeon();
    pressKey('W');
    pressKey('D', true);  // an auto-repeat holds the key as well
    EXPECT_TRUE(runtime().raycastKeys['W']);
    EXPECT_TRUE(runtime().raycastKeys['D']);
    DungeonInput up{DungeonInput::Kind::keyUp};
    up.key = 'W';
    send(up);
    EXPECT_FALSE(runtime().raycastKeys['W']);
    send(DungeonInput{DungeonInput::Kind::releaseKeys});
    EXPECT_FALSE(runtime().raycastKeys['D']);
}

TEST_F(DungeonConnection, CapitalMTogglesTheMapOncePerPressAndAsksForARedraw) {
    enterDungeon();
    const struct {
        std::uint64_t key;
        bool repeat;
        bool visible;  // afterwards
        bool redraw;
    } presses[] = {
        {0x4D, false, true, true},    // M shows the map
        {0x4D, true, true, false},    // held: no second toggle
        {0x6D, false, true, false},   // VK_SUBTRACT, the same number as 'm': a walking key
        {0x4D, false, false, true},   // M again hides it
    };
    for (const auto& press : presses) {
        engineState.redraw = false;
        pressKey(press.key, press.repeat);
        EXPECT_EQ(engineState.raycast.mapOverlayVisible, press.visible) << press.key << " " << press.repeat;
        EXPECT_EQ(engineState.redraw, press.redraw) << press.key << " " << press.repeat;
    }
    EXPECT_FALSE(runtime().raycastKeys[0x4D]) << "M is not a walking key";
    EXPECT_TRUE(runtime().raycastKeys[0x6D]);
}

TEST_F(DungeonConnection, ParkingShowsTheCursorAndResumingHidesItAndRestartsTheChaseClock) {
    enterDungeon();
    ASSERT_TRUE(dungeonCursorHidden(runtime()));
    dungeon().park(engineState);
    EXPECT_FALSE(dungeonCursorHidden(runtime()));
    testing::DungeonClock::advance(30.0);
    dungeon().resume(engineState);
    EXPECT_TRUE(dungeonCursorHidden(runtime()));
    EXPECT_EQ(ghostChase.lastTick, testing::DungeonClock::now);
    dungeon().showCursor(true);
    EXPECT_FALSE(dungeonCursorHidden(runtime()));
    dungeon().showCursor(false);
    EXPECT_TRUE(dungeonCursorHidden(runtime()));
    EXPECT_EQ(std::count(testing::DungeonPlatformRecorder::calls.begin(), testing::DungeonPlatformRecorder::calls.end(),
                         "ShowCursor(TRUE)"),
              2);
}

TEST_F(DungeonConnection, TheProcessorDrawsTheFrameItIsHandedWithoutReadingTheSettingsOrExploringAgain) {
    enterDungeon();
    appConfig["raycastScale"] = 3.0;
    const RaycastView view = dungeonRaycastView(engineState, runtime());
    const std::vector<std::uint8_t> first = drawnOnProcessor(view);
    const std::uint64_t explored = engineState.raycast.exploredRevision;

    // Between the frame's building and its drawing: new settings, a turn.
    appConfig["raycastScale"] = 6.0;
    appConfig["raycastFovMul"] = 0.5;
    engineState.raycast.player.angle += 1.0f;
    EXPECT_EQ(drawnOnProcessor(view), first);
    EXPECT_EQ(engineState.raycast.exploredRevision, explored) << "the fog of war is updated once per frame";
    EXPECT_FLOAT_EQ(raycastSettings.visualScale, 3.0f) << "the settings are read once per frame";

    // The next frame takes both.
    const RaycastView next = dungeonRaycastView(engineState, runtime());
    EXPECT_NE(drawnOnProcessor(next), first);
    EXPECT_FLOAT_EQ(next.constants.visualScale, 6.0f);
    EXPECT_GT(engineState.raycast.exploredRevision, explored);
}

TEST_F(DungeonConnection, TheFrameReloadsTheSettingsBeforeTheFogOfWar) {
    enterDungeon();
    appConfig["raycastFovMul"] = 0.1;  // a narrow view: nothing beside the player is seen
    appConfig["raycastSupersample"] = 4;
    engineState.clientWidth = 800;
    engineState.clientHeight = 400;
    engineState.measuredFps = 59.6;
    const RaycastView view = dungeonRaycastView(engineState, runtime());
    EXPECT_FLOAT_EQ(raycastSettings.fovMul, 0.1f);
    const auto& explored = engineState.raycast.exploredMap;
    EXPECT_EQ(explored[107 * 59 + 29], 1);
    EXPECT_EQ(explored[106 * 59 + 28], 0) << "the fog used the configured multiplier";
    EXPECT_EQ(view.exploredRevision, engineState.raycast.exploredRevision);
    EXPECT_EQ(view.exploredMap.data(), explored.data());
    EXPECT_EQ(view.maze.cells.data(), basementMap.front().data());
    EXPECT_EQ(view.maze.width, 59u);
    EXPECT_EQ(view.maze.height, 109u);
    EXPECT_EQ(view.constants.mapWidth, 59u);
    EXPECT_EQ(view.constants.mapHeight, 109u);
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

// The player's choice of the GPU program on a software device reaches the
// back end with every frame; only a true boolean sets it.
TEST_F(DungeonConnection, TheFrameCarriesTheForceGpuSetting) {
    enterDungeon();
    struct Case {
        nlohmann::json value;
        bool forceGpu;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}, Case{1, false}, Case{"true", false}}) {
        appConfig["raycastForceGpu"] = c.value;
        EXPECT_EQ(dungeonRaycastView(engineState, runtime()).forceGpu, c.forceGpu) << c.value.dump();
    }
    appConfig.erase("raycastForceGpu");
    EXPECT_FALSE(dungeonRaycastView(engineState, runtime()).forceGpu) << "off without the key";
}

TEST_F(DungeonConnection, WithoutAMazeTheFrameHasNothingToDraw) {
    const RaycastView view = dungeonRaycastView(engineState, runtime());
    EXPECT_FALSE(view.maze.usable());
    EXPECT_EQ(view.constants.screenWidth, 0u);
    EXPECT_TRUE(engineState.raycast.exploredMap.empty());
}

}  // namespace
}  // namespace tavrin
