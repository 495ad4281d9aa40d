#include "engine/vdx_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_players.h"
#include "audio/pcm_format.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "engine/current_video.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/screen_fades.h"
#include "video/vdx_decode.h"

namespace tavrin {

double vdxPlaybackRate(const VdxVideo& video, std::uint64_t frames) {
    const double headerRate = video.fps == 0 ? 15.0 : static_cast<double>(video.fps);
    if (video.rateOverride != 0) return video.rateOverride;
    if (video.pcm.empty()) {
        if ((video.decodeFlags & vdxFlagSilent) != 0) return headerRate;
        return audioPlayers().cdTrackPlaying() ? 10.0 : 26.0;
    }
    const double audioSeconds = pcmBytesToSeconds(video.pcm.size());
    const std::uint64_t n = frames != 0 ? frames : video.rgbFrames.size();
    if (audioSeconds > 0.0 && n > 1) {
        const double headerSeconds = static_cast<double>(n) / headerRate;
        if (std::abs(headerSeconds - audioSeconds) / audioSeconds > 0.1) {
            const double stretched = static_cast<double>(n) / audioSeconds;
            logFormatted("VDX", "audio-clock pacing '{}' header={:.3f} FPS ({:.3f}s), PCM={:.3f}s -> {:.3f} FPS",
                         video.name, headerRate, headerSeconds, audioSeconds, stretched);
            return stretched;
        }
    }
    return headerRate;
}

void startVdxAudio(EngineState& state, const VdxVideo& video) {
    if (state.window.quitRequested || video.pcm.empty()) return;
    audioPlayers().playPcm(std::make_shared<const std::vector<std::uint8_t>>(video.pcm));
}

void restoreCurrentVdx(EngineState& state, const VdxVideo* saved) { state.screen.playingVideo = saved; }

namespace {

// The view state a playback borrows.
struct SavedView {
    double animationRate = 0.0;
    std::uint64_t viewFrame = 0;
    bool active = false;
    EngineTime start{};
    std::uint64_t frameCount = 0;
};

SavedView saveView(const EngineState& state) {
    return SavedView{state.animationRate, state.viewFrame, state.viewAnimation.active, state.viewAnimation.start,
                     state.viewAnimation.frameCount};
}

// The end of every playback, however it ends: the speech stops, the view
// state and the shown video come back, and a streamed file is let go.
class PlaybackEnd {
public:
    PlaybackEnd(EngineState& state, const std::string& name, const SavedView& saved, const VdxVideo* savedVideo,
                VdxVideo* streamed)
        : state_(state), name_(name), saved_(saved), savedVideo_(savedVideo), streamed_(streamed) {}
    PlaybackEnd(const PlaybackEnd&) = delete;
    PlaybackEnd& operator=(const PlaybackEnd&) = delete;

    ~PlaybackEnd() {
        try {
            audioPlayers().stopPcm();
        } catch (...) {
        }
        EngineState& state = state_;
        state.animationRate = saved_.animationRate;
        state.viewFrame = saved_.viewFrame;
        state.viewAnimation.active = saved_.active;
        state.viewAnimation.start = saved_.start;
        state.viewAnimation.frameCount = saved_.frameCount;
        state.redraw = true;
        try {
            logFormatted("VDX", "play end '{}' skipped={} restored-frame={}", name_, skipped, state.viewFrame);
        } catch (...) {
        }
        if (streamed_ != nullptr) releaseVdxVideo(*streamed_);
        restoreCurrentVdx(state, savedVideo_);
        try {
            engineSetCursor(state);
        } catch (...) {
        }
    }

    bool skipped = false;

private:
    EngineState& state_;
    const std::string& name_;
    SavedView saved_;
    const VdxVideo* savedVideo_;
    VdxVideo* streamed_;
};

std::optional<std::vector<std::uint8_t>> readLooseFile(const EngineState& state, const std::string& name) {
    const std::filesystem::path path = pathFromUtf8(name);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        engineErrorBox(state, name + " not found!");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engineErrorBox(state, "Failed to open " + name);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        engineErrorBox(state, "Failed to open " + name);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

bool playVdx(EngineState& state, const std::string& name, VdxVideo* video, bool startPreparedMusic, bool spaceSkips,
             const PlaybackStop& stopPredicate) {
    logFormatted("VDX", "play begin '{}' source={} prepared-music={}", name, video != nullptr ? "archive" : "file",
                 startPreparedMusic);
    // Only a space pressed during this playback skips it.
    state.window.spaceKeyLatched = false;

    VdxVideo local;
    std::optional<VdxStream> stream;
    if (video == nullptr) {
        std::optional<std::vector<std::uint8_t>> bytes = readLooseFile(state, name);
        if (!bytes) return false;
        local = parseVdxFromVector(name, std::move(*bytes));
        stream.emplace(local);
        if (stream->frameChunkCount == 0) return false;
        collectVdxAudio(*stream);
        if (!decodeNextVdxFrame(*stream)) return false;
        video = &local;
    } else if (!video->decoded) {
        decodeVdxFrames(*video);
        video->decoded = true;
    }
    if (video->rgbFrames.empty()) return false;

    const SavedView saved = saveView(state);
    const std::uint64_t frames = stream ? stream->frameChunkCount : video->rgbFrames.size();
    const bool fadeFirst = (video->decodeFlags & vdxFlagFadeIn) != 0 &&
                           (video->decodeFlags & (vdxFlagPaletteOnly | vdxFlagProtectedDeltas)) == 0;

    PlaybackEnd end(state, name, saved, state.screen.playingVideo, stream ? &local : nullptr);
    state.animationRate = vdxPlaybackRate(*video, frames);
    if (!fadeFirst) startVdxAudio(state, *video);

    state.screen.playingVideo = video;
    state.viewFrame = 0;
    state.viewAnimation.active = true;
    state.viewAnimation.frameCount =
        (video->decodeFlags & vdxFlagFirstFrameOnly) != 0 ? std::min<std::uint64_t>(frames, 1) : frames;
    state.viewAnimation.start = engineNow();
    logFormatted("VDX", "play configured '{}' frames={} fps={:.3f} audio-bytes={}", name,
                 state.viewAnimation.frameCount, state.animationRate, video->pcm.size());
    state.redraw = true;
    engineSetCursor(state);

    if (startPreparedMusic) {
        audioPlayers().startPreparedMusic();
        state.viewAnimation.start = engineNow();
    }
    if (fadeFirst) {
        fadeIn(state);
        startVdxAudio(state, *video);
        state.viewAnimation.start = engineNow();
    }
    if (!state.window.quitRequested) presentFrame(state, true);

    const bool quitAtEntry = state.window.quitRequested;
    std::uint64_t framesShown = 1;  // a stream has decoded its first frame already
    bool stopped = false;
    while (!stopped && !quitAtEntry) {
        if (!enginePumpMessages(state)) {
            end.skipped = true;
            break;
        }
        if (stopPredicate && stopPredicate()) break;
        if (spaceSkips && state.window.spaceKeyLatched) {
            state.window.spaceKeyLatched = false;
            end.skipped = true;
            break;
        }
        const EngineTime::duration interval = std::chrono::microseconds(frameInterval(state.animationRate));
        if (engineNow() - state.viewAnimation.start >= interval) {
            const std::uint64_t frameCount = state.viewAnimation.frameCount;
            if (stream) {
                if (framesShown < frameCount && decodeNextVdxFrame(*stream)) {
                    ++framesShown;
                    state.viewFrame = 0;  // the single buffer was rewritten
                } else {
                    stopped = true;
                }
            } else {
                state.viewFrame += 1;
                if (state.viewFrame >= frameCount) {
                    if (stopPredicate) {
                        state.viewFrame = 0;
                    } else {
                        state.viewFrame = frameCount - 1;
                        stopped = true;
                    }
                }
            }
            state.viewAnimation.start += interval;
            state.redraw = true;
        }
        presentFrame(state, false);
    }

    if (!end.skipped) {
        while (audioPlayers().pcmPlaying() && !state.window.quitRequested) {
            if (!enginePumpMessages(state)) break;
            presentFrame(state, false);
        }
    }
    return end.skipped;
}

bool playVdxSkippable(EngineState& state, const std::string& name, VdxVideo* video, bool startPreparedMusic) {
    return playVdx(state, name, video, startPreparedMusic, true, nullptr);
}

bool playVdxToEnd(EngineState& state, const std::string& name, VdxVideo* video) {
    return playVdx(state, name, video, false, false, nullptr);
}

bool playVdxUntil(EngineState& state, const std::string& name, VdxVideo* video, const PlaybackStop& predicate) {
    return playVdx(state, name, video, false, false, predicate);
}

}  // namespace tavrin
