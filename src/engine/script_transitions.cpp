#include "engine/script_transitions.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/audio_players.h"
#include "core/log.h"
#include "engine/cd_track_command.h"
#include "engine/dungeon_module.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/scene_mix.h"
#include "engine/screen_fades.h"
#include "engine/screen_planes.h"
#include "engine/top_band_text.h"
#include "engine/video_command.h"
#include "engine/view_machine.h"

namespace tavrin {
namespace {

// The script's references the dungeon takes over while it is shown.
constexpr std::uint16_t ghostLoaderReference = 0x3C57;
constexpr std::uint16_t dungeonSoundReference = 0x5037;

std::optional<std::string> resolveSongName(const EngineState& state, std::uint16_t reference) {
    if (!state.session.qsxRuntime) return std::nullopt;
    const std::optional<ResourceName> name = state.session.qsxRuntime->resolveResource(reference);
    if (!name) return std::nullopt;
    return std::string(resourceEntryStem(*name));
}

}  // namespace

void copyScreenToBackground(EngineState& state) {
    if (!state.screenValid) return;
    if (state.screenIndices.size() == screenIndexBytes) {
        const auto from = state.screenIndices.begin() + bandIndexOffset;
        state.backgroundIndices.assign(from, from + bandIndexBytes);
    }
    if (state.screenRgb.size() == screenRgbBytes) {
        const auto from = state.screenRgb.begin() + bandRgbOffset;
        state.backgroundRgb.assign(from, from + bandIndexBytes * 3);
    }
}

void copyBackgroundRect(EngineState& state, const CopyRectToBgCommand& command) {
    if (state.screenIndices.size() != screenIndexBytes || state.backgroundIndices.size() != bandIndexBytes) return;
    const unsigned left = std::min<unsigned>(command.left, 640);
    const unsigned right = std::min<unsigned>(command.right, 640);
    const unsigned top = std::max<unsigned>(command.top, 80);
    const unsigned bottom = std::min<unsigned>(command.bottom, 399);
    if (left >= right || bottom < top) return;
    for (unsigned y = top; y <= bottom; ++y) {
        std::memcpy(state.screenIndices.data() + std::size_t{y} * 640 + left,
                    state.backgroundIndices.data() + std::size_t{y - 80} * 640 + left, right - left);
    }
    convertScreenToRgb(state.screenIndices, state.palette, state.screenRgb);
    state.screenValid = true;
    state.redraw = true;
}

void sleepTicks(EngineState& state, std::uint16_t ticks) {
    presentFrame(state, true);
    const EngineTime deadline = engineNow() + std::chrono::milliseconds(std::uint32_t{ticks} * 3);
    for (;;) {
        if (state.window.quitRequested || engineNow() >= deadline) return;
        if (!enginePumpMessages(state)) return;
        presentFrame(state, false);
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - engineNow()).count();
        if (remaining > 1) engineSleep(state, static_cast<std::uint32_t>(std::min<long long>(remaining, 5)));
    }
}

void playSongCommand(EngineState& state, const ApplyContext& context, const PlaySongCommand& command) {
    const std::optional<std::string> song = resolveSongName(state, command.song);
    if (!song) return;
    state.session.currentBackgroundSong.clear();
    if (context.startPreparedMusic) {
        audioPlayers().prepareXmi(*song, false, false, true);
    } else {
        audioPlayers().playXmi(*song, false, false);
    }
}

void setBackgroundSong(EngineState& state, const SetBackgroundSongCommand& command) {
    if (const std::optional<std::string> song = resolveSongName(state, command.song)) state.session.desiredBackgroundSong = *song;
}

void armPaletteMerge(EngineState& state) { state.screen.paletteMergeOnce = true; }

void fadeOutAndClear(EngineState& state) {
    fadeScreen(state, false);
    state.screenIndices.assign(screenIndexBytes, 0);
    state.screenRgb.assign(screenRgbBytes, 0);
    state.screenValid = true;
    state.screen.blackScreen = true;
    state.redraw = true;
    if (!state.window.quitRequested) presentFrame(state, true);
}

void applyCommand(EngineState& state, ApplyContext& context, const QsxCommand& command) {
    if (state.window.quitRequested) return;
    if (state.raycast.active) {
        const auto* video = std::get_if<QsxVideoCommand>(&command);
        if (context.enteredDungeon && video != nullptr &&
            (video->reference == dungeonSoundReference || video->reference == ghostLoaderReference) &&
            state.dungeon.module != nullptr) {
            state.dungeon.module->scriptVideo(state, *video);
        }
        return;
    }
    switch (command.index()) {
        case 0:
            applyVideoCommand(state, context, std::get<QsxVideoCommand>(command));
            break;
        case 1:
            // The script's "copy background to foreground" keeps the screen as
            // the new background.
            copyScreenToBackground(state);
            break;
        case 2:
            copyBackgroundRect(state, std::get<CopyRectToBgCommand>(command));
            break;
        case 3:
            printString(state, std::get<PrintStringCommand>(command).text);
            break;
        case 4:
            sleepTicks(state, std::get<SleepCommand>(command).ticks);
            break;
        case 5:
            playSongCommand(state, context, std::get<PlaySongCommand>(command));
            break;
        case 6:
            setBackgroundSong(state, std::get<SetBackgroundSongCommand>(command));
            break;
        case 7:
            playCdCommand(state, std::get<PlayCdCommand>(command).selection);
            break;
        case 8:
            armPaletteMerge(state);
            break;
        case 9:
            fadeOutAndClear(state);
            break;
        default:
            break;
    }
}

void applyQsxTransition(EngineState& state, const QsxTransition& transition, bool startPreparedMusic,
                        PredecodeFuture* predecodeFuture) {
    struct Depth {
        SessionState& session;
        explicit Depth(SessionState& running) : session(running) { session.transitionDepth += 1; }
        ~Depth() { session.transitionDepth -= 1; }
    } depth(state.session);
    updateSceneMix(state);
    logFormatted("ENGINE", "apply QSX transition commands={} videos={} ended={}", transition.commands.size(),
                 transition.videos.size(), transition.ended);
    ApplyContext context;
    context.predecodeFuture = predecodeFuture;
    context.startPreparedMusic = startPreparedMusic;
    if (!transition.commands.empty()) {
        for (const QsxCommand& command : transition.commands) applyCommand(state, context, command);
    } else {
        for (const QsxVideoCommand& video : transition.videos) applyCommand(state, context, QsxCommand(video));
    }
    if (startPreparedMusic && !context.preparedMusicStarted) audioPlayers().startPreparedMusic();
    if (transition.ended) {
        enginePostQuitMessage(state, 0);
        return;
    }
    ensureBackgroundSong(state);
    presentFrame(state, true);
    engineRefreshHoverCursor(state);
}

}  // namespace tavrin
