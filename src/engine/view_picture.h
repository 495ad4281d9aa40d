#pragma once
// What the engine hands to the active back end to draw.

#include "engine/engine_state.h"
#include "render/presented_frame.h"
#include "render/raycast_view.h"

namespace tavrin {

// For the 2-D operation: the presentation frame of the video a modal playback
// shows, else of the current view video, at the view's frame index (clamped
// to the last frame), or an empty view when there is no view video or it has
// no decoded frames, in which case nothing is drawn.
PresentedFrame currentViewPicture(EngineState& state);

// For the raycast operation: the dungeon's frame when the dungeon is part of
// the program, else the dungeon block of the engine state (the view of the
// explored layer stays valid until that layer changes).
RaycastView currentRaycastView(EngineState& state);

}  // namespace tavrin
