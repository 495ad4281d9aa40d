#include "engine/script_transitions.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/log.h"
#include "engine/cd_track_command.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_audio.h"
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

std::optional<std::string> resolveSongName(std::uint16_t reference) {
    if (!qsxRuntime) return std::nullopt;
    const std::optional<ResourceName> name = qsxRuntime->resolveResource(reference);
    if (!name) return std::nullopt;
    return std::string(resourceEntryStem(*name));
}

}  // namespace

void copyScreenToBackground() {
    EngineState& state = engineState;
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

void copyBackgroundRect(const CopyRectToBgCommand& command) {
    EngineState& state = engineState;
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

void sleepTicks(std::uint16_t ticks) {
    presentFrame(true);
    const EngineTime deadline = engineNow() + std::chrono::milliseconds(std::uint32_t{ticks} * 3);
    for (;;) {
        if (quitRequested || engineNow() >= deadline) return;
        if (!enginePumpMessages()) return;
        presentFrame(false);
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - engineNow()).count();
        if (remaining > 1) engineSleep(static_cast<std::uint32_t>(std::min<long long>(remaining, 5)));
    }
}

void playSongCommand(const ApplyContext& context, const PlaySongCommand& command) {
    const std::optional<std::string> song = resolveSongName(command.song);
    if (!song) return;
    currentBackgroundSong.clear();
    if (context.startPreparedMusic) {
        audioPrepareXmi(*song, false, false, true);
    } else {
        audioPlayXmi(*song, false, false);
    }
}

void setBackgroundSong(const SetBackgroundSongCommand& command) {
    if (const std::optional<std::string> song = resolveSongName(command.song)) desiredBackgroundSong = *song;
}

void armPaletteMerge() { paletteMergeOnce = true; }

void fadeOutAndClear() {
    EngineState& state = engineState;
    fadeScreen(false);
    state.screenIndices.assign(screenIndexBytes, 0);
    state.screenRgb.assign(screenRgbBytes, 0);
    state.screenValid = true;
    blackScreen = true;
    state.redraw = true;
    if (!quitRequested) presentFrame(true);
}

void applyCommand(ApplyContext& context, const QsxCommand& command) {
    if (quitRequested) return;
    if (engineState.raycast.active) {
        const auto* video = std::get_if<QsxVideoCommand>(&command);
        if (context.enteredDungeon && video != nullptr &&
            (video->reference == dungeonSoundReference || video->reference == ghostLoaderReference) &&
            dungeonHooks.handleRaycastVideoRef != nullptr) {
            dungeonHooks.handleRaycastVideoRef(*video);
        }
        return;
    }
    switch (command.index()) {
        case 0:
            applyVideoCommand(context, std::get<QsxVideoCommand>(command));
            break;
        case 1:
            // The script's "copy background to foreground" keeps the screen as
            // the new background.
            copyScreenToBackground();
            break;
        case 2:
            copyBackgroundRect(std::get<CopyRectToBgCommand>(command));
            break;
        case 3:
            printString(std::get<PrintStringCommand>(command).text);
            break;
        case 4:
            sleepTicks(std::get<SleepCommand>(command).ticks);
            break;
        case 5:
            playSongCommand(context, std::get<PlaySongCommand>(command));
            break;
        case 6:
            setBackgroundSong(std::get<SetBackgroundSongCommand>(command));
            break;
        case 7:
            playCdCommand(std::get<PlayCdCommand>(command).selection);
            break;
        case 8:
            armPaletteMerge();
            break;
        case 9:
            fadeOutAndClear();
            break;
        default:
            break;
    }
}

void applyQsxTransition(const QsxTransition& transition, bool startPreparedMusic, PredecodeFuture* predecodeFuture) {
    struct Depth {
        Depth() { transitionDepth += 1; }
        ~Depth() { transitionDepth -= 1; }
    } depth;
    updateSceneMix();
    logFormatted("ENGINE", "apply QSX transition commands={} videos={} ended={}", transition.commands.size(),
                 transition.videos.size(), transition.ended);
    ApplyContext context;
    context.predecodeFuture = predecodeFuture;
    context.startPreparedMusic = startPreparedMusic;
    if (!transition.commands.empty()) {
        for (const QsxCommand& command : transition.commands) applyCommand(context, command);
    } else {
        for (const QsxVideoCommand& video : transition.videos) applyCommand(context, QsxCommand(video));
    }
    if (startPreparedMusic && !context.preparedMusicStarted) audioStartPreparedMusic();
    if (transition.ended) {
        enginePostQuitMessage(0);
        return;
    }
    ensureBackgroundSong();
    presentFrame(true);
    engineRefreshHoverCursor();
}

}  // namespace tavrin
