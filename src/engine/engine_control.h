#pragma once
// What the shell and the tools change in the engine from outside it: the
// closing flag, the menu mode of a dialog or window in use, a redraw, and
// the view set aside while the console plays a video. They go through these
// calls rather than writing the state's members.

#include "engine/engine_state.h"

namespace tavrin {

// Sets the closing flag; it stays set.
void requestQuit(EngineState& state);
bool quitRequested(const EngineState& state);

// A window menu, a shell dialog or the tools window is in use: the main
// window's timers and the hover cursor wait while it is.
void setMenuMode(EngineState& state, bool inUse);
bool menuModeActive(const EngineState& state);

// The picture is presented again at the next frame.
void requestRedraw(EngineState& state);

// The console's playback takes the screen: the dungeon view stops, and the
// screen is built again from the view when the playback ends.
void setViewAsideForConsole(EngineState& state);

}  // namespace tavrin
