#include "render/frame_source.h"

namespace tavrin {

PresentedFrameSource presentedFrameSource = nullptr;

PresentedFrame currentViewPicture() { return presentedFrameSource != nullptr ? presentedFrameSource() : PresentedFrame{}; }

}  // namespace tavrin
