#pragma once
// The picture a back end's 2-D operation shows: the presentation frame of the
// engine's current view video at the view's frame index (clamped to the last
// frame), or an empty view when there is no view video or it has no decoded
// frames, in which case the operation draws nothing.

#include "render/presented_frame.h"

namespace tavrin {

PresentedFrame currentViewPicture();

}  // namespace tavrin
