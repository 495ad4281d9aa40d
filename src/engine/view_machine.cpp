#include "engine/view_machine.h"

#include <chrono>

#include "audio/audio_players.h"
#include "core/log.h"
#include "engine/current_video.h"
#include "engine/dungeon_module.h"
#include "engine/engine_platform.h"
#include "engine/frame_pacing.h"
#include "engine/vdx_playback.h"
#include "video/vdx_decode.h"

namespace tavrin {

ViewSpec parseViewSpec(std::string_view text) {
    ViewSpec spec;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        spec.room = std::string(text.substr(0, colon));
        text = text.substr(colon + 1);
    }
    if (const std::size_t semicolon = text.find(';'); semicolon != std::string_view::npos) {
        spec.suffix = std::string(text.substr(semicolon + 1));
        spec.isStatic = spec.suffix.find("static") != std::string::npos;
        text = text.substr(0, semicolon);
    }
    spec.name = std::string(text);
    return spec;
}

void setupView(EngineState& state, const std::string& name, bool still, EngineTime start) {
    logFormatted("ENGINE", "setup view room={} view={} static={}", state.room, name, still);
    VdxVideo& video = getOrLoadCurrentVdx(state, name);
    if (!video.decoded) {
        decodeVdxFrames(video);
        video.decoded = true;
    }
    const std::uint64_t frameCount = video.rgbFrames.size();
    state.viewAnimation.frameCount = frameCount;
    state.animationRate = vdxPlaybackRate(video, frameCount);
    state.viewFrame = still ? (frameCount == 0 ? 0 : frameCount - 1) : 0;
    state.viewAnimation.active = !still && frameCount > 0;
    state.viewAnimation.start = start;
    state.appliedView = state.requestedView;
    state.screenValid = false;
    state.redraw = true;
}

namespace {

void switchToView(EngineState& state, const ViewSpec& spec) {
    if (!spec.room.empty() && spec.room != state.room) {
        if (state.viewVideo) releaseCurrentVdx(state, state.viewVideo->name);
        state.room = spec.room;
        state.appliedRoom = spec.room;
        resetAnimation(state.viewAnimation);
    }
    state.requestedView = spec.name;
    setupView(state, spec.name, spec.isStatic, engineNow());
    state.parkedHook = nullptr;
    if (!spec.suffix.empty()) {
        const auto& hooks = state.session.viewHooks;
        if (const auto hook = hooks.find(spec.suffix); hook != hooks.end()) state.parkedHook = hook->second;
    }
}

void startViewRequest(EngineState& state) {
    logFormatted("ENGINE", "view change requested: room={} '{}' -> '{}'", state.room, state.appliedView,
                 state.requestedView);
    state.viewQueue.clear();
    const std::string request = state.requestedView;
    std::size_t begin = 0;
    while (begin <= request.size()) {
        std::size_t comma = request.find(',', begin);
        if (comma == std::string::npos) comma = request.size();
        if (comma > begin) state.viewQueue.push_back(request.substr(begin, comma - begin));
        begin = comma + 1;
    }
    state.viewQueueIndex = 0;
    if (state.viewQueue.empty()) return;
    switchToView(state, parseViewSpec(state.viewQueue.front()));
    if (state.viewQueueIndex == 0 && state.viewQueue.size() == 1) {
        const ViewSpec only = parseViewSpec(state.viewQueue.front());
        if (only.isStatic) {
            state.requestedView = only.name + ";static";
            state.appliedView = state.requestedView;
            state.viewQueue.clear();
            state.viewQueueIndex = 0;
        }
    }
}

// The animation of the current view completed.
void completeAnimation(EngineState& state) {
    logFormatted("ENGINE", "animation complete: room={} view={} frames={}", state.room, state.requestedView,
                 state.viewAnimation.frameCount);
    state.viewAnimation.active = false;
    state.viewFrame = state.viewAnimation.frameCount - 1;

    if (state.parkedHook) {
        std::function<void(EngineState&)> hook = std::move(state.parkedHook);
        state.parkedHook = nullptr;
        hook(state);
        if (state.raycast.active) return;
    }
    if (!state.viewQueue.empty() && state.viewQueueIndex < state.viewQueue.size() - 1) {
        state.viewQueueIndex += 1;
        if (state.viewVideo) releaseCurrentVdx(state, state.viewVideo->name);
        switchToView(state, parseViewSpec(state.viewQueue[state.viewQueueIndex]));
        return;
    }
    // End of the request: a still view of its last entry.
    const ViewSpec last = state.viewQueue.empty() ? parseViewSpec(state.requestedView)
                                                  : parseViewSpec(state.viewQueue.back());
    state.requestedView = last.name + ";static";
    state.appliedView = state.requestedView;
    for (std::size_t i = 0; i + 1 < state.viewQueue.size(); ++i) {
        const ViewSpec other = parseViewSpec(state.viewQueue[i]);
        if (other.name != last.name) releaseCurrentVdx(state, other.name);
    }
    state.viewQueue.clear();
    state.viewQueueIndex = 0;
    setupView(state, last.name, true, engineNow());
    engineRefreshHoverCursor(state);
}

}  // namespace

void updateFrame(EngineState& state) {
    ensureBackgroundSong(state);
    if (state.raycast.active) {
        if (state.dungeon.module != nullptr) state.dungeon.module->step(state);
        return;
    }
    const EngineTime now = engineNow();
    if (state.requestedView != state.appliedView) startViewRequest(state);

    if (state.viewAnimation.active && state.viewVideo &&
        now - state.viewAnimation.start >= std::chrono::microseconds(frameInterval(state.animationRate))) {
        state.viewFrame += 1;
        if (state.viewFrame < state.viewAnimation.frameCount) {
            state.viewAnimation.start += std::chrono::microseconds(frameInterval(state.animationRate));
            state.redraw = true;
        } else {
            completeAnimation(state);
        }
    }
    // The cursor's animation advances on the window's 66 ms cursor timer.
}

void ensureBackgroundSong(EngineState& state) {
    SessionState& session = state.session;
    if (session.desiredBackgroundSong.empty()) return;
    // A PLAYCD track: every song request stops the track.
    if (audioPlayers().cdTrackPlaying()) return;
    if (audioPlayers().musicPlaying()) {
        if (session.currentBackgroundSong == session.desiredBackgroundSong) {
            session.backgroundSongHeard = true;
            return;
        }
        // A PLAYSONG song plays: the background song waits until it stopped.
        if (session.currentBackgroundSong.empty()) return;
    } else if (session.currentBackgroundSong == session.desiredBackgroundSong) {
        // Asked for and silent: music off, a missing song or one still
        // starting. Only a song that was heard and stopped is asked for again.
        if (!session.backgroundSongHeard) return;
    } else if (session.currentBackgroundSong.empty() && !audioPlayers().isPreparedMusicStarted()) {
        // PLAYSONG's song is still starting.
        return;
    }
    session.currentBackgroundSong = session.desiredBackgroundSong;
    session.backgroundSongHeard = false;
    audioPlayers().playXmi(session.desiredBackgroundSong, false, true);
}

}  // namespace tavrin
