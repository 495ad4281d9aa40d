#include "engine/cd_track_command.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "audio/audio_players.h"
#include "core/asset_root.h"
#include "core/log.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/vdx_playback.h"

namespace tavrin {
namespace {

constexpr std::uint8_t firstTrackSelection = 2;
constexpr std::uint8_t waitSelection = 0x62;
// The selection the wait cuts short instead of waiting out.
constexpr std::uint8_t cutSelection = 3;
constexpr const char* preludeFileName = "Kaslogo.vdx";

std::filesystem::path dataFilePath(const std::string& name) {
    const Result<std::filesystem::path> path = resolveAssetPath(name);
    return path ? *path : getAssetRoot() / name;
}

void playPrelude(EngineState& state) {
    state.session.cdPreludePlayed = true;
    state.screen.blackScreen = true;
    audioPlayers().stopMusicTrack();
    const std::filesystem::path path = dataFilePath(preludeFileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        logFormatted("REDBOOK", "optional PLAYCD prelude not found: {}", path.string());
        return;
    }
    logFormatted("REDBOOK", "PLAYCD 02 native prelude: playing {} before track1.ogg", path.string());
    struct Playing {
        ScreenState& screen;
        explicit Playing(ScreenState& shown) : screen(shown) { screen.videoPlaying = true; }
        ~Playing() { screen.videoPlaying = false; }
    };
    try {
        Playing playing(state.screen);
        playVdxSkippable(state, path.string(), nullptr, false);
    } catch (const std::exception& e) {
        // A broken logo stops nothing: the track still starts.
        std::fprintf(stderr, "WARNING: Failed to play %s: %s\n", preludeFileName, e.what());
    }
}

void waitForTrack(EngineState& state) {
    if (state.session.activeCdSelection == cutSelection) {
        logFormatted("REDBOOK", "PLAYCD 62 stopping active selection 03 immediately");
    } else {
        logFormatted("REDBOOK", "PLAYCD 62 waiting for selection {:02X} to finish naturally", state.session.activeCdSelection);
        while (audioPlayers().cdTrackPlaying() && !state.window.quitRequested && enginePumpMessages(state)) presentFrame(state, false);
    }
    audioPlayers().stopCdTrack();
    state.session.activeCdSelection = 0;
}

}  // namespace

std::uint32_t cdTrackForSelection(std::uint8_t selection) {
    if (selection <= 1 || selection == waitSelection) return 0;
    return std::uint32_t{selection} - 1;
}

void playCdCommand(EngineState& state, std::uint8_t selection) {
    if (selection == firstTrackSelection && !state.session.cdPreludePlayed) {
        playPrelude(state);
        if (state.window.quitRequested) return;
    }
    audioPlayers().stopMusicTrack();
    if (selection == waitSelection) {
        waitForTrack(state);
        return;
    }
    const std::uint32_t track = cdTrackForSelection(selection);
    if (track == 0) {
        audioPlayers().stopCdTrack();
        state.session.activeCdSelection = 0;
        return;
    }
    const std::filesystem::path path = dataFilePath(fmt::format("track{}.ogg", track));
    if (audioPlayers().playCdTrack(path)) {
        state.session.activeCdSelection = selection;
        return;
    }
    state.session.activeCdSelection = 0;
    std::fprintf(stderr, "WARNING: PLAYCD %02X cannot play %s\n", selection, path.string().c_str());
}

}  // namespace tavrin
