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
#include "dungeon/raycast_settings.h"

namespace tavrin {

namespace {

constexpr std::uint64_t mapVirtualKey = 0x4D;  // 'M'

std::uint32_t sizeOf(std::int32_t value) { return static_cast<std::uint32_t>(std::max(0, value)); }

void drawDungeonOnProcessor(const RaycastView& view, std::uint8_t* pixels, std::uint64_t pitch, std::int32_t width,
                            std::int32_t height) {
    renderRaycastView(view, pixels, pitch, width, height);
}

Dungeon dungeon;

}  // namespace

void Dungeon::enter(EngineState& state) {
    resetGhostChase();
    enterRaycastMode(state, runtime);
}

void Dungeon::step(EngineState& state) {
    if (moveRaycastPlayer(state.raycast, runtime.raycastKeys, runtime.raycastMovementClock)) state.redraw = true;
    updateGhostChase(state);
}

RaycastView Dungeon::view(EngineState& state) { return dungeonRaycastView(state, runtime); }

void Dungeon::input(EngineState& state, const DungeonInput& event) {
    switch (event.kind) {
        case DungeonInput::Kind::keyDown:
            if (event.key != mapVirtualKey) {
                raycastKeyDown(runtime.raycastKeys, event.key);
            } else if (!event.repeat) {
                if (state.raycast.mapOverlayVisible) {
                    hideMapOverlay(state.raycast);
                } else {
                    showMapOverlay(state.raycast);
                }
                state.redraw = true;
            }
            break;
        case DungeonInput::Kind::keyUp:
            raycastKeyUp(runtime.raycastKeys, event.key);
            break;
        case DungeonInput::Kind::releaseKeys:
            clearRaycastKeys(runtime.raycastKeys);
            break;
        case DungeonInput::Kind::pointerMoved:
            if (recenterMouseLook(state.raycast, state.window.rendererWindow)) state.redraw = true;
            break;
        case DungeonInput::Kind::mouseMotion:
            if (applyMouseLook(state.raycast, event.dx, event.dy)) state.redraw = true;
            break;
    }
}

void Dungeon::park(EngineState&) { showDungeonCursor(runtime); }

void Dungeon::resume(EngineState&) {
    resumeGhostClock();
    hideDungeonCursor(runtime);
}

void Dungeon::showCursor(bool shown) {
    if (shown) {
        showDungeonCursor(runtime);
    } else {
        hideDungeonCursor(runtime);
    }
}

void Dungeon::scriptVideo(EngineState& state, const QsxVideoCommand& command) { handleRaycastVideoRef(state, command); }

bool Dungeon::ghostVisible() const { return isGhostVisible(); }

void Dungeon::leaveView() { restoreWindowTitle(); }

void Dungeon::shutdown() { shutdownGhostChase(); }

void connectDungeon(EngineState& state) {
    state.dungeon.module = &dungeon;
    state.session.viewHooks["raycast"] = [](EngineState& engine) { enterRaycastMode(engine, dungeon.runtime); };
}

RaycastView dungeonRaycastView(EngineState& state, DungeonRuntime& runtime) {
    reloadRaycastSettings();
    updateExploredMap(state.raycast, state.clientWidth, runtime.exploredViewCache);
    return raycastViewOf(state);
}

RaycastView raycastViewOf(const EngineState& state) {
    const RaycastState& raycast = state.raycast;
    RaycastView view;
    if (raycast.map != nullptr) view.maze = raycastMaze(*raycast.map);
    view.player = raycast.player;
    view.exploredMap = raycast.exploredMap;
    view.mapRevision = raycast.mapRevision;
    view.exploredRevision = raycast.exploredRevision;
    if (raycast.map != nullptr) {
        view.constants = fillRaycastConstants(state, *raycast.map, sizeOf(state.clientWidth), sizeOf(state.clientHeight));
    }
    view.ghostBlock = buildGhostBillboard();
    view.ghostVisible = isGhostVisible();
    view.forceGpu = raycastSettings.forceGpu;
    view.drawOnProcessor = drawDungeonOnProcessor;
    return view;
}

void renderDungeonFrame(EngineState& state, DungeonRuntime& runtime, const BasementGrid& grid, std::uint8_t* pixels,
                        std::uint64_t pitch, int width, int height, ColumnRenderer columns) {
    RaycastView view = dungeonRaycastView(state, runtime);
    view.maze = raycastMaze(grid);
    renderRaycastView(view, pixels, pitch, width, height, columns);
}

}  // namespace tavrin
