#include "engine/view_picture.h"

#include <algorithm>

#include "engine/dungeon_module.h"
#include "engine/presentation_frame.h"
#include "video/vdx.h"

namespace tavrin {

PresentedFrame currentViewPicture(EngineState& state) {
    // A modal playback shows its video over the view without taking the
    // view's slot, so the view video survives a playback that fails midway.
    const VdxVideo* video = state.screen.playingVideo != nullptr ? state.screen.playingVideo : state.viewVideo.get();
    if (video == nullptr || video->rgbFrames.empty()) return {};
    const std::uint64_t index = std::min<std::uint64_t>(state.viewFrame, video->rgbFrames.size() - 1);
    return currentPresentationFrame(state, video, index);
}

RaycastView currentRaycastView(EngineState& state) {
    if (state.dungeon.module != nullptr) return state.dungeon.module->view(state);
    const RaycastState& raycast = state.raycast;
    RaycastView view;
    if (raycast.map != nullptr) view.maze = raycastMaze(*raycast.map);
    view.player = raycast.player;
    view.exploredMap = raycast.exploredMap;
    view.mapRevision = raycast.mapRevision;
    view.exploredRevision = raycast.exploredRevision;
    return view;
}

}  // namespace tavrin
