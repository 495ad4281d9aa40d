#include "engine/view_picture.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "engine/presentation_frame.h"
#include "video/vdx.h"

namespace tavrin {

PresentedFrame currentViewPicture() {
    const VdxVideo* video = engineState.viewVideo.get();
    if (video == nullptr || video->rgbFrames.empty()) return {};
    const std::uint64_t index = std::min<std::uint64_t>(engineState.viewFrame, video->rgbFrames.size() - 1);
    return currentPresentationFrame(video, index);
}

RaycastView currentRaycastView() {
    const RaycastState& raycast = engineState.raycast;
    return RaycastView{raycast.map, raycast.player, raycast.exploredMap, raycast.mapRevision, raycast.exploredRevision};
}

}  // namespace tavrin
