#pragma once
// The engine's one current video: the current view's decoded video,
// the state's `viewVideo`, loaded on demand from the current room's archive
// and freed by name. Main thread only.

#include <string>

#include "engine/engine_state.h"
#include "video/vdx.h"

namespace tavrin {

// The current video when it has this name; otherwise frees it and loads and
// decodes `name` from the archive named by the state's `room`. Throws
// std::runtime_error with the load error (the previous video is gone then).
VdxVideo& getOrLoadCurrentVdx(EngineState& state, const std::string& name);

// Frees the current video when it has this name; otherwise does nothing.
void releaseCurrentVdx(EngineState& state, const std::string& name);

// Lets go of what a video holds: its frames go back to the frame pool (which
// learns that a video went), its speech, chunk index and file bytes are
// dropped. The record itself stays, empty.
void releaseVdxVideo(VdxVideo& video);

}  // namespace tavrin
