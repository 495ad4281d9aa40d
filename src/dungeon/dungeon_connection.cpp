#include "dungeon/dungeon_connection.h"

#include <algorithm>

#include "dungeon/explored_map.h"
#include "dungeon/ghost_billboard.h"
#include "dungeon/ghost_chase.h"
#include "dungeon/map_overlay.h"
#include "dungeon/mouse_look.h"
#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_movement.h"
#include "dungeon/raycast_renderer.h"
#include "dungeon/raycast_settings.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"

namespace tavrin {

namespace {

std::uint32_t sizeOf(std::int32_t value) { return static_cast<std::uint32_t>(std::max(0, value)); }

void drawDungeonOnProcessor(std::uint8_t* pixels, std::uint64_t pitch, std::int32_t width, std::int32_t height) {
    const RaycastState& state = engineState.raycast;
    if (state.map == nullptr) return;
    renderRaycastView(*state.map, state.player, pixels, pitch, width, height);
}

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
    dungeonHooks.updateGhostChase = updateGhostChase;
    dungeonHooks.resetGhostChase = resetGhostChase;
    dungeonHooks.handleRaycastVideoRef = handleRaycastVideoRef;
    dungeonHooks.isGhostVisible = isGhostVisible;
    dungeonHooks.resumeGhostClock = resumeGhostClock;
    dungeonHooks.shutdownGhostChase = shutdownGhostChase;
    dungeonHooks.mapOverlayToggled = [] { return mapOverlayToggled; };
    dungeonHooks.showMapOverlay = showMapOverlay;
    dungeonHooks.hideMapOverlay = hideMapOverlay;
    dungeonHooks.restoreWindowTitle = restoreWindowTitle;
    engineState.session.viewHooks["raycast"] = [](EngineState&) { enterRaycastMode(); };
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
    view.ghostBlock = buildGhostBillboard();
    view.ghostVisible = isGhostVisible();
    view.drawOnProcessor = drawDungeonOnProcessor;
    return view;
}

}  // namespace tavrin
