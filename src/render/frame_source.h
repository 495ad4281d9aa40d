#pragma once
// Where the back ends' 2-D operation takes its picture from. The engine
// installs a function that returns the picture for the current view: empty
// when there is no view video or it has no decoded frames, otherwise the
// presentation frame of that video at the view's frame index (clamped to its
// last frame). Until one is installed there is nothing to draw, and the 2-D
// operation draws nothing.

#include "render/presented_frame.h"

namespace tavrin {

using PresentedFrameSource = PresentedFrame (*)();

extern PresentedFrameSource presentedFrameSource;

// The installed source's picture, or an empty view when none is installed.
PresentedFrame currentViewPicture();

}  // namespace tavrin
