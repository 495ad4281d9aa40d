#include "tools/script/qsx_preview.h"

#include <exception>

#include "tools/script/qsx_editor_model.h"
#include "tools/script/qsx_preview_video.h"

namespace tavrin {

void stopPreviewPlayback(QsxPreviewState& state, QsxPreviewHost& host, bool resetFrame) {
    state.playing = false;
    host.killTimer();
    host.stopPcm();
    host.setPlayButtonText("Play");
    if (resetFrame) {
        state.frame = 0;
        host.repaint(false);
    }
}

std::optional<std::string> loadScenePreview(QsxPreviewState& state, QsxPreviewHost& host) {
    stopPreviewPlayback(state, host, true);
    state.video.reset();
    if (!state.analysis || state.selectedLoop >= state.analysis->inputLoops.size()) {
        host.repaint(true);
        return std::nullopt;
    }
    const QsxInputLoop& loop = state.analysis->inputLoops[state.selectedLoop];
    const QsxPreviewSource source = qsxPreviewSource(loop, state.selectedCandidate);
    std::string status;
    try {
        if (source.videoRef) {
            state.video = decodeVdxByRef(*source.videoRef);
        } else if (!source.videoName.empty()) {
            state.video = decodeVdxByName(source.videoName);
        }
        const std::size_t frames = state.frameCount();
        if (frames > 0) {
            state.frame = frames - 1;
            status = qsxPreviewFramesStatus(state.analysis->path, state.selectedLoop, loop.hotspots.size(), frames);
        } else {
            status = qsxPreviewNoVideoStatus(state.analysis->path, state.selectedLoop, loop.hotspots.size());
        }
    } catch (const std::exception& e) {
        state.video.reset();
        status = std::string("VDX preview: ") + e.what();
    }
    host.repaint(true);
    return status;
}

void previewPrevious(QsxPreviewState& state, QsxPreviewHost& host) {
    const std::size_t frames = state.frameCount();
    if (frames == 0) return;
    state.frame = state.frame == 0 || state.frame >= frames ? frames - 1 : state.frame - 1;
    host.repaint(false);
}

void previewNext(QsxPreviewState& state, QsxPreviewHost& host) {
    const std::size_t frames = state.frameCount();
    if (frames == 0) return;
    state.frame = (state.frame + 1) % frames;
    host.repaint(false);
}

void previewPlayPause(QsxPreviewState& state, QsxPreviewHost& host) {
    const std::size_t frames = state.frameCount();
    if (frames == 0) return;
    if (state.playing) {
        state.playing = false;
        host.killTimer();
        host.pausePcm();
        host.setPlayButtonText("Play");
        return;
    }
    if (state.frame + 1 >= frames) state.frame = 0;
    state.playing = true;
    host.startTimer();
    if (state.frame == 0 && !state.video->pcm.empty()) {
        host.playPcmCopy(state.video->pcm);
    } else {
        host.resumePcm();
    }
    host.setPlayButtonText("Pause");
}

bool previewTick(QsxPreviewState& state, QsxPreviewHost& host) {
    if (!state.playing || !state.video) return false;
    ++state.frame;
    if (state.frame < state.frameCount()) {
        host.repaint(false);
    } else {
        stopPreviewPlayback(state, host, true);
    }
    return true;
}

}  // namespace tavrin
