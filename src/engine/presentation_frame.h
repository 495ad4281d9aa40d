#pragma once
// What the 640 x 320 band of the screen shows right now: a fade in progress,
// a black screen, the screen snapshot or a frame of a video, at the current
// fade level.

#include <cstdint>

#include "engine/engine_state.h"
#include "render/presented_frame.h"
#include "video/vdx.h"

namespace tavrin {

// The picture for a video (may be null) and a frame number, clamped to the
// video's last frame. The view stays valid until the next call or the next
// change of the record it points into.
PresentedFrame currentPresentationFrame(EngineState& state, const VdxVideo* video, std::uint64_t frameNumber);

}  // namespace tavrin
