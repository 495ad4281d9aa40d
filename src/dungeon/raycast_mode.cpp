#include "dungeon/raycast_mode.h"

#include <algorithm>

#include "core/angles.h"
#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_platform.h"
#include "dungeon/map_edges.h"
#include "dungeon/raycast_keys.h"
#include "engine/engine_state.h"
#include "engine/engine_platform.h"

namespace tavrin {

void hideDungeonCursor(DungeonRuntime& runtime) {
    if (runtime.cursorHiddenByDungeon) return;
    runtime.cursorHiddenByDungeon = true;
    if (dungeonPlatform.showCursor != nullptr) dungeonPlatform.showCursor(false);
}

void showDungeonCursor(DungeonRuntime& runtime) {
    if (!runtime.cursorHiddenByDungeon) return;
    runtime.cursorHiddenByDungeon = false;
    if (dungeonPlatform.showCursor != nullptr) dungeonPlatform.showCursor(true);
}

bool dungeonCursorHidden(const DungeonRuntime& runtime) { return runtime.cursorHiddenByDungeon; }

void enterRaycastMode(EngineState& engine, DungeonRuntime& runtime) { enterRaycastMode(engine, runtime, basementMap); }

void enterRaycastMode(EngineState& engine, DungeonRuntime& runtime, const BasementGrid& grid) {
    RaycastState& state = engine.raycast;
    state.active = true;
    state.map = &grid;
    ++state.mapRevision;

    engine.animationRate = static_cast<double>(std::max(1, engineRefreshRate(engine)));
    state.player.fov = degreesToRadians(configFloat("raycastFov", 90.0f));
    hideDungeonCursor(runtime);
    if (mapEdges.empty()) analyzeMapEdges(grid);
    if (!findPlayerStart(*state.map, state.player)) engineErrorBox(engine, noPlayerStartMessage);
    state.exploredMap.assign(basementCellCount, 0);
    ++state.exploredRevision;
    resetAnimation(engine.viewAnimation);
    // The transient clip's animation joins here when the engine keeps one.
    clearRaycastKeys(runtime.raycastKeys);
    engineReapplyWindowSize(engine);
}

}  // namespace tavrin
