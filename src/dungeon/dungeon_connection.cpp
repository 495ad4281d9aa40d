#include "dungeon/dungeon_connection.h"

#include <algorithm>

#include "dungeon/explored_map.h"
#include "dungeon/mouse_look.h"
#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_movement.h"
#include "dungeon/raycast_settings.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_state.h"

namespace tavrin {

namespace {

std::uint32_t sizeOf(std::int32_t value) { return static_cast<std::uint32_t>(std::max(0, value)); }

}  // namespace

void connectDungeon() {
    dungeonHooks.enterRaycastMode = [] { enterRaycastMode(); };
    dungeonHooks.moveRaycastPlayer = moveRaycastPlayer;
    dungeonHooks.raycastView = dungeonRaycastView;
    dungeonHooks.clearRaycastKeys = clearRaycastKeys;
    dungeonHooks.raycastKeyDown = raycastKeyDown;
    dungeonHooks.raycastKeyUp = raycastKeyUp;
    dungeonHooks.applyMouseLook = applyMouseLook;
    dungeonHooks.recenterMouseLook = recenterMouseLook;
    dungeonHooks.showDungeonCursor = showDungeonCursor;
    dungeonHooks.hideDungeonCursor = hideDungeonCursor;
    viewHooks["raycast"] = [] { enterRaycastMode(); };
}

std::span<const std::uint32_t> currentGhostBillboard() {
    static const GhostBillboard noGhost(ghostBillboardWordCount, 0);
    return noGhost;
}

RaycastView dungeonRaycastView() {
    reloadRaycastSettings();
    updateExploredMap();
    const RaycastState& state = engineState.raycast;
    RaycastView view;
    view.map = state.map;
    view.player = state.player;
    view.exploredMap = state.exploredMap;
    view.mapRevision = state.mapRevision;
    view.exploredRevision = state.exploredRevision;
    if (state.map != nullptr) {
        view.constants = fillRaycastConstants(*state.map, sizeOf(engineState.clientWidth), sizeOf(engineState.clientHeight));
    }
    view.ghostBlock = currentGhostBillboard();
    view.ghostVisible = false;
    return view;
}

}  // namespace tavrin
