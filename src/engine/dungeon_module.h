#pragma once
// What the engine asks of the dungeon view, which sits above it. The dungeon
// registers its module in the engine state when it joins the program
// (connectDungeon); while none is registered the engine does without it: no
// dungeon keys or mouse look, and the back end draws a plain view of the
// engine state's dungeon block.

#include <cstdint>

#include "render/raycast_view.h"
#include "script/qsx_results.h"

namespace tavrin {

struct EngineState;

// One input event of the main window for the dungeon view.
struct DungeonInput {
    enum class Kind : std::uint8_t {
        keyDown,       // key, repeat
        keyUp,         // key
        releaseKeys,   // every held key let go (the console opened, the dungeon parked)
        pointerMoved,  // x, y: the pointer over the client area without raw input
        mouseMotion,   // dx, dy: raw mouse counts
    };
    Kind kind = Kind::releaseKeys;
    std::uint64_t key = 0;  // a Windows virtual key
    bool repeat = false;    // an auto-repeated key-down
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
};

class DungeonModule {
public:
    virtual ~DungeonModule() = default;

    // The grate exit: the ghost chase reset (not armed, no ghost), then the
    // dungeon entered on the game's maze.
    virtual void enter(EngineState& state) = 0;
    // One pass of the frame update while the dungeon is shown: the movement,
    // then the ghost chase.
    virtual void step(EngineState& state) = 0;
    // The frame the active back end draws: settings read, fog of war updated,
    // the constant and ghost blocks filled.
    virtual RaycastView view(EngineState& state) = 0;
    // Input of the main window while the dungeon is shown ('M' toggles the
    // map, other keys walk; releaseKeys also while it is not).
    virtual void input(EngineState& state, const DungeonInput& event) = 0;
    // Parked behind the game menu: the system cursor the dungeon hid shown
    // again. Resumed: the chase's clock restarts, so the time in the menu
    // does not count, and the cursor is hidden again.
    virtual void park(EngineState& state) = 0;
    virtual void resume(EngineState& state) = 0;
    // The window is made or goes away while the dungeon is shown: the system
    // cursor hidden or shown through the dungeon's own record, so each hide
    // pairs with exactly one show.
    virtual void showCursor(bool shown) = 0;
    // The two script videos the dungeon takes over while it is shown (0x3C57
    // and 0x5037).
    virtual void scriptVideo(EngineState& state, const QsxVideoCommand& command) = 0;
    // A ghost is in the maze: the frame pacing presents dungeon frames while
    // it is, even without a redraw request.
    virtual bool ghostVisible() const = 0;
    // A 2-D frame is about to be shown: the window's own title back if the
    // processor renderer replaced it.
    virtual void leaveView() = 0;
    // The shutdown sequence waits here for a ghost loader still running,
    // while the archive caches it reads still exist.
    virtual void shutdown() = 0;
};

}  // namespace tavrin
