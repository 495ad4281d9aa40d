#pragma once
// Pauses of the main window: the menu loop, a move or resize drag and a loss
// of focus hold the picture. When the last reason ends, the engine's time
// points move forward by the pause so animations and pacing go on from where
// they stood.

#include "engine/engine_state.h"

namespace tavrin {

enum PauseReason : unsigned {
    pauseMenuLoop = 1,
    pauseSizeMove = 2,
    pauseFocus = 4,
};

// Adds a reason. True when it is the first one (the caller pauses PCM).
bool beginPause(PauseBookkeeping& pause, unsigned bit, EngineTime now);

// Removes a reason. True when it was the last one: the set time points of the
// state moved forward by the pause, but never past `now` (a time point in the
// future would hold the picture and the pacing for that long), and a redraw is
// requested. The caller then resumes PCM.
bool endPause(PauseBookkeeping& pause, unsigned bit, EngineTime now, EngineState& state);

// The window's calls, on the engine clock.
void pauseFor(EngineState& state, unsigned bit);
void resumeFor(EngineState& state, unsigned bit);

}  // namespace tavrin
