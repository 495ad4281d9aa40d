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
#include "dungeon/dungeon_platform.h"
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

// Every platform call of the dungeon, in order.
struct DungeonPlatformRecorder {
    static inline std::vector<std::string> calls;
    static inline int cursorX = 0;
    static inline int cursorY = 0;
    static inline int centreX = 320;
    static inline int centreY = 160;
    static inline bool positionsReadable = true;
    static inline int refreshRate = 144;

    static void install() {
        calls.clear();
        cursorX = cursorY = 0;
        centreX = 320;
        centreY = 160;
        positionsReadable = true;
        refreshRate = 144;
        dungeonPlatform.showCursor = [](bool show) { calls.push_back(show ? "ShowCursor(TRUE)" : "ShowCursor(FALSE)"); };
        dungeonPlatform.showError = [](const char* text) { calls.push_back(std::string("error box: ") + text); };
        dungeonPlatform.cursorPosition = [](int& x, int& y) {
            x = cursorX;
            y = cursorY;
            return positionsReadable;
        };
        dungeonPlatform.clientCentre = [](int& x, int& y) {
            x = centreX;
            y = centreY;
            return positionsReadable;
        };
        dungeonPlatform.setCursorPosition = [](int x, int y) {
            cursorX = x;
            cursorY = y;
            calls.push_back("SetCursorPos(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        };
        dungeonPlatform.reapplyWindowSize = [] { calls.push_back("reapplyWindowSize"); };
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
        // Release a cursor hidden by an earlier test without recording it.
        dungeonPlatform = DungeonPlatform{};
        showDungeonCursor();
        DungeonPlatformRecorder::install();
        engineState = EngineState{};
        engineState.platform.refreshRate = [] { return DungeonPlatformRecorder::refreshRate; };
        engineState.clientWidth = 640;
        engineState.clientHeight = 320;
        appConfig = nlohmann::json::object();
        clearRaycastKeys();
        raycastMovementClock = RaycastMovementClock{};
        exploredViewCache = ExploredViewCache{};
        raycastSettings = RaycastSettings{};
        mapEdges.clear();
        mapEdgeIndex.clear();
        edgeStripLength = 0;
        clearMegatexture();
        engineClockSource = &DungeonClock::read;
    }

    // The dungeon entered on the game's maze, with the calls of the entry
    // forgotten.
    static void enterDungeon() {
        enterRaycastMode();
        DungeonPlatformRecorder::calls.clear();
    }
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
