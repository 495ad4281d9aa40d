// The dungeon in the game's main window: entered through the engine's
// "raycast" view hook, keys reaching it through the window procedure walk the
// player with sliding collision, raw mouse motion turns the view, and the
// system cursor's display counter is back where it was when the window goes.

#include <windows.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/win32/dungeon_platform_win32.h"
#include "engine/dungeon_module.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/pause_bookkeeping.h"
#include "engine/renderer_selection.h"
#include "engine/win32/main_window.h"

namespace tavrin {
namespace {

// A back end that draws nothing: the picture of a pose is the Vulkan tests'
// business; here only the pose matters.
const RendererOperations silentOperations{
    .initialise = [](const PresentTarget&) {},
    .presentRaycast = [](const PresentTarget&, const RaycastView&) {},
    .presentFrame = [](const PresentTarget&, PresentedFrame) {},
    .resize = [](const PresentTarget&, std::uint32_t, std::uint32_t) {},
    .shutdown = [] {},
};
const RendererBackendTable silentTable{silentOperations, RendererOperations{}};

EngineTime fakeNow;
EngineTime fakeClock() { return fakeNow; }

// The system's display counter of the cursor, read without changing it.
int cursorDisplayCount() {
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

class DungeonWindow : public ::testing::Test {
protected:
    int cursorCountBefore = 0;
    MainWindow main{engineState};

    void SetUp() override {
        const auto folder = std::filesystem::temp_directory_path() / "tavrin-wintest-dungeon";
        std::filesystem::create_directories(folder);
        main.configFileName = (folder / "config.json").string();
        appConfig = nlohmann::json::parse(defaultConfigText);
        engineState = EngineState{};
        engineState.window.quitRequested = false;
        engineState.window.menuMode = false;
        engineState.window.pause = PauseBookkeeping{};
        engineState.window.rendererTable = &silentTable;
        engineState.window.rendererBackend = RendererBackend::Vulkan;
        engineState.window.rendererReady = false;
        fakeNow = EngineTime{};
        engineClockSource = fakeClock;
        installDungeonPlatform();
        connectDungeon(engineState);
        cursorCountBefore = cursorDisplayCount();
        createMainWindow(main);
        SetForegroundWindow(main.handle);
        SetFocus(main.handle);
        pump();
    }

    void TearDown() override {
        destroyMainWindow(main);
        pump();
        engineState.window.rendererTable = &rendererBackends;
        engineClockSource = nullptr;
        engineState.session.viewHooks.erase("raycast");
    }

    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }

    // Frame updates 20 ms apart for the given time, as the main loop runs them.
    static void walkFor(double seconds) {
        const int passes = static_cast<int>(seconds / 0.02);
        for (int n = 0; n < passes; ++n) {
            fakeNow += std::chrono::milliseconds(20);
            engineState.dungeon.module->step(engineState);
            pump();
        }
    }

    void key(UINT message, WPARAM virtualKey) {
        const LPARAM repeatBit = message == WM_KEYUP ? (LPARAM{1} << 30) | (LPARAM{1} << 31) : 1;
        SendMessageW(main.handle, message, virtualKey, repeatBit);
    }
};

TEST_F(DungeonWindow, TheRaycastViewHookEntersTheDungeonAtTheStartFacingNorth) {
    ASSERT_TRUE(engineState.session.viewHooks.count("raycast"));
    engineState.session.viewHooks.at("raycast")(engineState);
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_EQ(engineState.raycast.map, &basementMap);
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 29.5f);
    EXPECT_FLOAT_EQ(engineState.raycast.player.y, 107.5f);
    EXPECT_NEAR(engineState.raycast.player.angle, 3.1415927f * 1.5f, 1e-6f);
    EXPECT_TRUE(dungeonCursorHidden(dungeonRuntime(engineState)));
    EXPECT_EQ(cursorDisplayCount(), cursorCountBefore - 1);
}

TEST_F(DungeonWindow, HoldingDStrafesIntoTheEastWallAndStopsShortOfItsClearance) {
    engineState.session.viewHooks.at("raycast")(engineState);
    engineState.dungeon.module->step(engineState);  // the first update only starts the clock
    key(WM_KEYDOWN, 'D');
    EXPECT_TRUE(dungeonRuntime(engineState).raycastKeys['D']);
    walkFor(1.0);
    key(WM_KEYUP, 'D');
    EXPECT_FALSE(dungeonRuntime(engineState).raycastKeys['D']);
    // The wall starts at x = 31; the last sub-step that would come within 0.3
    // of it is refused whole, so the player stops a little short.
    EXPECT_GT(engineState.raycast.player.x, 30.55f);
    EXPECT_LE(engineState.raycast.player.x, 30.7f);
    EXPECT_FLOAT_EQ(engineState.raycast.player.y, 107.5f);
    const float stoppedAt = engineState.raycast.player.x;
    walkFor(0.2);
    EXPECT_EQ(engineState.raycast.player.x, stoppedAt);  // released: no drift
}

TEST_F(DungeonWindow, HoldingWWalksNorthUpTheCorridorAtTwelveCellsASecond) {
    engineState.session.viewHooks.at("raycast")(engineState);
    engineState.dungeon.module->step(engineState);
    key(WM_KEYDOWN, 'W');
    walkFor(0.5);
    key(WM_KEYUP, 'W');
    EXPECT_NEAR(engineState.raycast.player.y, 107.5f - 6.0f, 1e-3f);
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 29.5f);
}

TEST_F(DungeonWindow, LosingTheFocusReleasesTheHeldKeys) {
    engineState.session.viewHooks.at("raycast")(engineState);
    key(WM_KEYDOWN, 'W');
    ASSERT_TRUE(dungeonRuntime(engineState).raycastKeys['W']);
    SendMessageW(main.handle, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(dungeonRuntime(engineState).raycastKeys['W']);
}

TEST_F(DungeonWindow, RawMouseMotionTurnsTheViewBySensitivityTimesCounts) {
    appConfig["mlookSensitivity"] = 100;  // 0.005 radians per count
    engineState.session.viewHooks.at("raycast")(engineState);
    ASSERT_TRUE(main.rawMouseRegistered);
    const float before = engineState.raycast.player.angle;
    // Moves of at most six counts: larger injected moves are accelerated.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    input.mi.dx = 6;
    for (int n = 1; n <= 4; ++n) {
        ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
        // Each move is taken before the next is sent (at most 30 s): Wine
        // folds a queued motion into the next one, and counts can be lost.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            pump();
            if (std::fabs(engineState.raycast.player.angle - before) > n * 6 * 0.005f - 1e-4f) break;
            Sleep(5);
        } while (std::chrono::steady_clock::now() < deadline);
    }
    EXPECT_NEAR(engineState.raycast.player.angle, before + 24 * 0.005f, 1e-4f);
}

TEST_F(DungeonWindow, TheCursorCounterIsBackWhenTheWindowGoesAfterEnteringTwice) {
    engineState.session.viewHooks.at("raycast")(engineState);
    engineState.session.viewHooks.at("raycast")(engineState);  // the restart after a ghost death enters again
    EXPECT_EQ(cursorDisplayCount(), cursorCountBefore - 1);
    destroyMainWindow(main);
    pump();
    EXPECT_FALSE(dungeonCursorHidden(dungeonRuntime(engineState)));
    EXPECT_EQ(cursorDisplayCount(), cursorCountBefore);
}

}  // namespace
}  // namespace tavrin
