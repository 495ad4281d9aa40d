#pragma once
// What the engine asks of the dungeon view, which sits above it. The dungeon
// installs these when it joins the program (connectDungeon); while a hook is
// absent the engine does without it: no dungeon keys or mouse look, and the
// back end draws a plain view of the engine state's dungeon block.

#include <cstdint>

#include "render/raycast_view.h"
#include "script/qsx_results.h"

namespace tavrin {

struct DungeonHooks {
    // Enters the dungeon view (the grate exit; the "raycast" view hook is
    // installed in viewHooks by the dungeon itself).
    void (*enterRaycastMode)() = nullptr;
    // The per-pass movement of the frame update while the dungeon is shown.
    void (*moveRaycastPlayer)() = nullptr;
    // The frame the active back end draws: settings reloaded, fog of war
    // updated, the constant and ghost blocks filled.
    RaycastView (*raycastView)() = nullptr;

    // Input of the main window while the dungeon is shown.
    void (*clearRaycastKeys)() = nullptr;
    void (*raycastKeyDown)(std::uint64_t virtualKey) = nullptr;
    void (*raycastKeyUp)(std::uint64_t virtualKey) = nullptr;
    void (*applyMouseLook)(int dx, int dy) = nullptr;
    void (*recenterMouseLook)() = nullptr;

    // The system cursor the dungeon hides: shown again when the dungeon is
    // parked behind the game menu and when the window goes away, hidden again
    // on resume. Each pairs with the dungeon's own hide exactly once.
    void (*showDungeonCursor)() = nullptr;
    void (*hideDungeonCursor)() = nullptr;

    // The ghost chase: its per-pass step after the movement, its reset (armed
    // and visible flags cleared, chase state back to the start) before the
    // grate exit enters the dungeon, and the two script videos the dungeon
    // takes over while it is shown (0x3C57 and 0x5037).
    void (*updateGhostChase)() = nullptr;
    void (*resetGhostChase)() = nullptr;
    void (*handleRaycastVideoRef)(const QsxVideoCommand& command) = nullptr;
    // A ghost is in the maze: the frame pacing presents dungeon frames while
    // it is, even without a redraw request.
    bool (*isGhostVisible)() = nullptr;
    // Resuming a dungeon parked behind the game menu: the chase's clock
    // restarts, so the time in the menu does not count.
    void (*resumeGhostClock)() = nullptr;
    // The shutdown sequence waits here for a ghost loader still running,
    // while the archive caches it reads still exist.
    void (*shutdownGhostChase)() = nullptr;

    // The map overlay: 'M' hides it when mapOverlayToggled holds, else shows it.
    bool (*mapOverlayToggled)() = nullptr;
    void (*showMapOverlay)() = nullptr;
    void (*hideMapOverlay)() = nullptr;
    // A 2-D frame is about to be shown: the dungeon gives the window its own
    // title back if the processor renderer replaced it.
    void (*restoreWindowTitle)() = nullptr;
};

extern DungeonHooks dungeonHooks;

}  // namespace tavrin
