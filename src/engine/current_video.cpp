#include "engine/current_video.h"

#include <memory>
#include <stdexcept>

#include "video/vdx_archive.h"
#include "video/vdx_decode.h"
#include "video/vdx_frame_pool.h"

namespace tavrin {

VdxVideo& getOrLoadCurrentVdx(EngineState& state, const std::string& name) {
    std::unique_ptr<VdxVideo>& current = state.viewVideo;
    if (current && current->name == name) return *current;
    if (current) releaseCurrentVdx(state, current->name);
    Result<VdxVideo> loaded = loadVdxFromArchive(state.room, name);
    if (!loaded.ok()) throw std::runtime_error(loaded.error());
    decodeVdxFrames(loaded.value());
    loaded.value().decoded = true;  // else the view set-up decodes it again
    current = std::make_unique<VdxVideo>(std::move(loaded.value()));
    return *current;
}

void releaseCurrentVdx(EngineState& state, const std::string& name) {
    std::unique_ptr<VdxVideo>& current = state.viewVideo;
    if (!current || current->name != name) return;
    releaseVdxVideo(*current);
    current.reset();
}

void releaseVdxVideo(VdxVideo& video) {
    releaseVdxFrames(video);
    video.pcm.clear();
    video.chunks.clear();
    video.ownedBytes.clear();
    video.data = {};
    video.keepAlive.reset();
}

}  // namespace tavrin
