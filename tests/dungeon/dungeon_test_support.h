#pragma once
// Puts the dungeon's and the engine's process-wide state back to its start
// values around a test, with an empty configuration, a fake engine clock and
// recording platform seams.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/dungeon_platform.h"
#include "dungeon/dungeon_runtime.h"
#include "dungeon/explored_map.h"
#include "dungeon/map_edges.h"
#include "dungeon/megatexture_cache.h"
#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_movement.h"
#include "dungeon/raycast_settings.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"

namespace tavrin::testing {

// Every platform call of the dungeon, in order: its own seams and the engine
// seams it reaches through the engine state it is handed.
struct DungeonPlatformRecorder {
    static inline std::vector<std::string> calls;
    static inline int cursorX = 0;
    static inline int cursorY = 0;
    static inline int centreX = 320;
    static inline int centreY = 160;
    static inline bool positionsReadable = true;
    static inline int refreshRate = 144;

    static void install(EngineState& state) {
        calls.clear();
        cursorX = cursorY = 0;
        centreX = 320;
        centreY = 160;
        positionsReadable = true;
        refreshRate = 144;
        dungeonPlatform.showCursor = [](bool show) { calls.push_back(show ? "ShowCursor(TRUE)" : "ShowCursor(FALSE)"); };
        dungeonPlatform.cursorPosition = [](int& x, int& y) {
            x = cursorX;
            y = cursorY;
            return positionsReadable;
        };
        dungeonPlatform.clientCentre = [](void*, int& x, int& y) {
            x = centreX;
            y = centreY;
            return positionsReadable;
        };
        dungeonPlatform.setCursorPosition = [](int x, int y) {
            cursorX = x;
            cursorY = y;
            calls.push_back("SetCursorPos(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        };
        state.platform.showErrorBox = [](const std::string& text) { calls.push_back("error box: " + text); };
        state.platform.reapplyWindowSize = [](EngineState&) { calls.push_back("reapplyWindowSize"); };
    }
};

// A clock that moves only when told to.
struct DungeonClock {
    static inline EngineTime now = EngineTime{} + std::chrono::hours(2);
    static EngineTime read() { return now; }
    static void advance(double seconds) {
        now += std::chrono::duration_cast<EngineClock::duration>(std::chrono::duration<double>(seconds));
    }
};

class DungeonTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        dungeonPlatform = DungeonPlatform{};
        engineClockSource = nullptr;
    }

    static void reset() {
        dungeonPlatform = DungeonPlatform{};
        engineState = EngineState{};
        connectDungeon(engineState);
        // Release a cursor hidden by an earlier test without recording it,
        // then start the dungeon's runtime afresh.
        showDungeonCursor(runtime());
        runtime() = DungeonRuntime{};
        DungeonPlatformRecorder::install(engineState);
        engineState.platform.refreshRate = [](const EngineState&) { return DungeonPlatformRecorder::refreshRate; };
        engineState.clientWidth = 640;
        engineState.clientHeight = 320;
        appConfig = nlohmann::json::object();
        raycastSettings = RaycastSettings{};
        mapEdges.clear();
        mapEdgeIndex.clear();
        edgeStripLength = 0;
        clearMegatexture();
        engineClockSource = &DungeonClock::read;
    }

    // The runtime of the dungeon registered in the engine state.
    static DungeonRuntime& runtime() { return dungeonRuntime(engineState); }

    // The dungeon entered on the game's maze, with the calls of the entry
    // forgotten.
    static void enterDungeon() {
        enterRaycastMode(engineState, runtime());
        DungeonPlatformRecorder::calls.clear();
    }

    // What the window's input hands the dungeon, through its module.
    static void send(const DungeonInput& event) { engineState.dungeon.module->input(engineState, event); }
    static void pressKey(std::uint64_t key, bool repeat = false) {
        DungeonInput event{DungeonInput::Kind::keyDown};
        event.key = key;
        event.repeat = repeat;
        send(event);
    }
    static void look(int dx, int dy) {
        DungeonInput event{DungeonInput::Kind::mouseMotion};
        event.dx = dx;
        event.dy = dy;
        send(event);
    }
    static void pointerMoved() { send(DungeonInput{DungeonInput::Kind::pointerMoved}); }
    // The frame of the engine state as it stands, with the settings read.
    static RaycastView currentFrame() {
        reloadRaycastSettings();
        return raycastViewOf(engineState);
    }
    // One pass of the engine's frame update in the dungeon view.
    static void step() { engineState.dungeon.module->step(engineState); }
};

// A maze of the grid's size with walls only where the rows say so: rows are
// drawn from the top, X wall, S the start marker facing north, anything else
// floor; rows and cells left out are floor.
inline BasementGrid gridFromRows(const std::vector<std::string>& rows, int top = 0, int left = 0) {
    BasementGrid grid{};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const char symbol = rows[r][c];
            grid[top + r][left + c] = symbol == 'X' ? 1 : symbol == 'S' ? 0xF0 : 0;
        }
    }
    return grid;
}

}  // namespace tavrin::testing
