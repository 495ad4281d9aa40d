#include "dungeon/raycast_mode.h"

#include <algorithm>

#include "core/angles.h"
#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_platform.h"
#include "dungeon/map_edges.h"
#include "dungeon/raycast_keys.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/engine_platform.h"

namespace tavrin {

namespace {

bool cursorHiddenByDungeon = false;

int displayRefreshRate() { return engineRefreshRate(engineState); }

}  // namespace

void hideDungeonCursor() {
    if (cursorHiddenByDungeon) return;
    cursorHiddenByDungeon = true;
    if (dungeonPlatform.showCursor != nullptr) dungeonPlatform.showCursor(false);
}

void showDungeonCursor() {
    if (!cursorHiddenByDungeon) return;
    cursorHiddenByDungeon = false;
    if (dungeonPlatform.showCursor != nullptr) dungeonPlatform.showCursor(true);
}

bool dungeonCursorHidden() { return cursorHiddenByDungeon; }

void enterRaycastMode() { enterRaycastMode(basementMap); }

void enterRaycastMode(const BasementGrid& grid) {
    RaycastState& state = engineState.raycast;
    state.active = true;
    state.map = &grid;
    ++state.mapRevision;

    engineState.animationRate = static_cast<double>(std::max(1, displayRefreshRate()));
    state.player.fov = degreesToRadians(static_cast<float>(configNumber("raycastFov", 90.0)));
    hideDungeonCursor();
    if (mapEdges.empty()) analyzeMapEdges(grid);
    if (!findPlayerStart(*state.map, state.player) && dungeonPlatform.showError != nullptr) {
        dungeonPlatform.showError(noPlayerStartMessage);
    }
    state.exploredMap.assign(basementCellCount, 0);
    ++state.exploredRevision;
    resetAnimation(engineState.viewAnimation);
    // The transient clip's animation joins here when the engine keeps one.
    clearRaycastKeys();
    if (dungeonPlatform.reapplyWindowSize != nullptr) dungeonPlatform.reapplyWindowSize();
}

}  // namespace tavrin
