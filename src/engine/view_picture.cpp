#include "engine/view_picture.h"

#include <algorithm>

#include "engine/dungeon_hooks.h"
#include "engine/engine_state.h"
#include "engine/presentation_frame.h"
#include "video/vdx.h"

namespace tavrin {

PresentedFrame currentViewPicture() {
    // A modal playback shows its video over the view without taking the
    // view's slot, so the view video survives a playback that fails midway.
    const VdxVideo* video = playingVideo != nullptr ? playingVideo : engineState.viewVideo.get();
    if (video == nullptr || video->rgbFrames.empty()) return {};
    const std::uint64_t index = std::min<std::uint64_t>(engineState.viewFrame, video->rgbFrames.size() - 1);
    return currentPresentationFrame(video, index);
}

RaycastView currentRaycastView() {
    if (dungeonHooks.raycastView != nullptr) return dungeonHooks.raycastView();
    const RaycastState& raycast = engineState.raycast;
    RaycastView view;
    view.map = raycast.map;
    view.player = raycast.player;
    view.exploredMap = raycast.exploredMap;
    view.mapRevision = raycast.mapRevision;
    view.exploredRevision = raycast.exploredRevision;
    return view;
}

}  // namespace tavrin
