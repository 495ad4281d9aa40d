#include "dungeon/raycast_mode.h"

#include <algorithm>

#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonPlatformRecorder;
using testing::DungeonTest;
using Calls = std::vector<std::string>;

constexpr float degree = 3.1415927f / 180.0f;

class RaycastMode : public DungeonTest {};

TEST_F(RaycastMode, EntryStepsInOrder) {
    engineState.viewAnimation.active = true;
    engineState.viewAnimation.frameCount = 40;
    engineState.redraw = false;
    raycastKeyDown(runtime().raycastKeys, 'W');
    engineState.raycast.exploredMap.assign(6431, 1);
    const std::uint64_t exploredRevision = engineState.raycast.exploredRevision;

    enterRaycastMode(engineState, runtime());

    const RaycastState& state = engineState.raycast;
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.map, &basementMap);
    EXPECT_EQ(state.mapRevision, 1u);
    EXPECT_DOUBLE_EQ(engineState.animationRate, 144.0) << "paced at the display's refresh rate";
    EXPECT_FLOAT_EQ(state.player.fov, 90 * degree);
    EXPECT_EQ(mapEdges.size(), 3131u);
    EXPECT_FLOAT_EQ(state.player.x, 29.5f);
    EXPECT_FLOAT_EQ(state.player.y, 107.5f);
    EXPECT_FLOAT_EQ(state.player.angle, 270 * degree);
    ASSERT_EQ(state.exploredMap.size(), 6431u);
    EXPECT_EQ(std::count(state.exploredMap.begin(), state.exploredMap.end(), 0), 6431);
    EXPECT_EQ(state.exploredRevision, exploredRevision + 1);
    EXPECT_FALSE(engineState.viewAnimation.active);
    EXPECT_EQ(engineState.viewAnimation.frameCount, 0u);
    EXPECT_FALSE(runtime().raycastKeys['W']);
    EXPECT_EQ(DungeonPlatformRecorder::calls, (Calls{"ShowCursor(FALSE)", "reapplyWindowSize"}));
}

TEST_F(RaycastMode, EveryEntryCountsTheMazeAndClearsTheFogButKeepsSpeedsAndOverlay) {
    enterRaycastMode(engineState, runtime());
    RaycastState& state = engineState.raycast;
    state.walkSpeed = 0.3f;
    state.runSpeed = 0.5f;
    state.mapOverlayVisible = true;
    state.mapOverlayZoom = 6.0f;
    state.exploredMap[100] = 1;
    state.player = {10.0f, 10.0f, 1.0f, 1.0f};
    enterRaycastMode(engineState, runtime());
    EXPECT_EQ(state.mapRevision, 2u);
    EXPECT_EQ(state.exploredRevision, 2u);
    EXPECT_EQ(state.exploredMap[100], 0);
    EXPECT_FLOAT_EQ(state.walkSpeed, 0.3f);
    EXPECT_FLOAT_EQ(state.runSpeed, 0.5f);
    EXPECT_TRUE(state.mapOverlayVisible);
    EXPECT_FLOAT_EQ(state.mapOverlayZoom, 6.0f);
    EXPECT_FLOAT_EQ(state.player.x, 29.5f) << "back at the start";
}

TEST_F(RaycastMode, FieldOfViewComesFromTheConfiguration) {
    struct Case {
        nlohmann::json value;
        float degrees;
    };
    const Case cases[] = {{nullptr, 90}, {75, 75}, {110.5, 110.5f}, {"wide", 90}, {true, 90}};
    for (const Case& c : cases) {
        appConfig = nlohmann::json::object();
        if (!c.value.is_null()) appConfig["raycastFov"] = c.value;
        enterRaycastMode(engineState, runtime());
        EXPECT_FLOAT_EQ(engineState.raycast.player.fov, c.degrees * degree) << c.value.dump();
    }
}

TEST_F(RaycastMode, PacingIsAtLeastOneFramePerSecond) {
    DungeonPlatformRecorder::refreshRate = 0;
    enterRaycastMode(engineState, runtime());
    EXPECT_DOUBLE_EQ(engineState.animationRate, 1.0);
    engineState.platform.refreshRate = nullptr;
    enterRaycastMode(engineState, runtime());
    EXPECT_DOUBLE_EQ(engineState.animationRate, 60.0);
}

TEST_F(RaycastMode, TheFaceListIsBuiltOnlyWhileEmpty) {
    mapEdges.assign(1, MapEdge{});
    enterRaycastMode(engineState, runtime());
    EXPECT_EQ(mapEdges.size(), 1u);
    mapEdges.clear();
    enterRaycastMode(engineState, runtime());
    EXPECT_EQ(mapEdges.size(), 3131u);
}

TEST_F(RaycastMode, AMazeWithoutAStartShowsTheBoxAndKeepsThePose) {
    static const BasementGrid noStart = testing::gridFromRows({"XXXX", "X..X", "XXXX"});
    engineState.raycast.player = {3.5f, 4.5f, 2.0f, 1.0f};
    enterRaycastMode(engineState, runtime(), noStart);
    const RaycastState& state = engineState.raycast;
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.map, &noStart);
    EXPECT_FLOAT_EQ(state.player.x, 3.5f);
    EXPECT_FLOAT_EQ(state.player.y, 4.5f);
    EXPECT_FLOAT_EQ(state.player.angle, 2.0f);
    EXPECT_EQ(state.exploredMap.size(), 6431u) << "entry goes on";
    EXPECT_EQ(DungeonPlatformRecorder::calls,
              (Calls{"ShowCursor(FALSE)", "error box: No player start position found in the map!", "reapplyWindowSize"}));
}

TEST_F(RaycastMode, TheCursorIsHiddenOnceWhateverTheEntriesAndShownOnceWhenParkedOrLeft) {
    struct Step {
        const char* what;
        void (*action)();
        Calls calls;
        bool hidden;
    };
    const Step steps[] = {
        {"enter", [] { enterRaycastMode(engineState, runtime()); }, {"ShowCursor(FALSE)", "reapplyWindowSize"}, true},
        {"enter again after a death", [] { enterRaycastMode(engineState, runtime()); }, {"reapplyWindowSize"}, true},
        {"park behind the game menu", [] { showDungeonCursor(runtime()); }, {"ShowCursor(TRUE)"}, false},
        {"park twice", [] { showDungeonCursor(runtime()); }, {}, false},
        {"resume", [] { hideDungeonCursor(runtime()); }, {"ShowCursor(FALSE)"}, true},
        {"resume twice", [] { hideDungeonCursor(runtime()); }, {}, true},
        {"enter while shown in the dungeon", [] { enterRaycastMode(engineState, runtime()); }, {"reapplyWindowSize"}, true},
        {"leave with the window", [] { showDungeonCursor(runtime()); }, {"ShowCursor(TRUE)"}, false},
        {"leave twice", [] { showDungeonCursor(runtime()); }, {}, false},
    };
    int displayCounter = 0;
    for (const Step& step : steps) {
        DungeonPlatformRecorder::calls.clear();
        step.action();
        EXPECT_EQ(DungeonPlatformRecorder::calls, step.calls) << step.what;
        EXPECT_EQ(dungeonCursorHidden(runtime()), step.hidden) << step.what;
        for (const std::string& call : DungeonPlatformRecorder::calls) {
            if (call == "ShowCursor(TRUE)") ++displayCounter;
            if (call == "ShowCursor(FALSE)") --displayCounter;
        }
        EXPECT_EQ(displayCounter, step.hidden ? -1 : 0) << step.what;
    }
}

}  // namespace
}  // namespace tavrin
