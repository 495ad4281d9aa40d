#include "engine/video_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "audio/audio_players.h"
#include "core/log.h"
#include "engine/dungeon_module.h"
#include "engine/engine_platform.h"
#include "engine/frame_pacing.h"
#include "engine/screen_fades.h"
#include "engine/screen_planes.h"
#include "engine/vdx_playback.h"
#include "video/vdx_archive.h"
#include "video/vdx_decode.h"
#include "video/vdx_frame_pool.h"

namespace tavrin {
namespace {

constexpr std::size_t grateVariable = 0xF8;

void warn(const std::string& text) {
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string hex4(std::uint16_t value) { return fmt::format("0x{:04X}", value); }

// The music preparation screen for a MIDI mode, or none.
const char* preparationScreen(const std::string& mode) {
    if (mode == "general") return "genmid";
    if (mode == "wavetable" || mode == "opl3" || mode == "opl2" || mode == "opl" || mode == "dual_opl2") {
        return "rolmid";
    }
    return nullptr;
}

void playWithPreparationScreen(EngineState& state, VdxVideo& video, const std::string& entry, const char* screenName) {
    Result<VdxVideo> screen = loadVdxFromArchive("INTRO", screenName);
    audioPlayers().releaseMusicStartGate();
    if (screen) {
        logFormatted("MUSIC", "native MIDI preparation screen INTRO/{}.vdx (SCRIPT.QSX 02F1)", screenName);
        playVdxUntil(state, std::string("INTRO/") + screenName + ".vdx", &screen.value(),
                     [] { return audioPlayers().isPreparedMusicStarted(); });
    } else {
        logFormatted("MUSIC", "cannot load native preparation screen: {}", screen.error());
    }
    audioPlayers().waitForPreparedMusic();
    state.screen.blackScreen = false;
    playVdxSkippable(state, entry, &video, false);
}

// Paints a transition video's first index plane into the screen band.
void paintTransition(EngineState& state, const VdxVideo& video) {
    if (video.indexFrames.empty() || !video.indexFrames.front() || video.indexFrames.front()->size() != bandIndexBytes) {
        return;
    }
    // A predecoded video skips the step that creates the screen.
    if (state.screenIndices.size() != screenIndexBytes) state.screenIndices.assign(screenIndexBytes, 0);
    std::copy(video.indexFrames.front()->begin(), video.indexFrames.front()->end(),
              state.screenIndices.begin() + bandIndexOffset);
    convertScreenToRgb(state.screenIndices, state.palette, state.screenRgb);
}

// The played video becomes the still view on frame k.
void keepAsStillView(EngineState& state, std::unique_ptr<VdxVideo> video, std::uint16_t effective,
                     const ResourceName& name) {
    const std::uint64_t frames = video->rgbFrames.size();
    if (frames == 0) return;
    const std::uint64_t k = (effective & vdxFlagFirstFrameOnly) != 0 ? 0 : frames - 1;
    const VdxBuffer& rgb = video->rgbFrames[k];
    state.backgroundRgb = rgb ? *rgb : std::vector<std::uint8_t>();
    if (k < video->indexFrames.size() && video->indexFrames[k]) {
        state.backgroundIndices = *video->indexFrames[k];
    } else {
        state.backgroundIndices.clear();
    }
    const VdxPalette& palette = k < video->framePalettes.size() ? video->framePalettes[k] : video->palette;
    std::copy(palette.begin(), palette.end(), state.palette.begin());
    // The previous view's frames go back to the frame pool.
    if (state.viewVideo) releaseVdxFrames(*state.viewVideo);
    state.viewVideo = std::move(video);
    state.room = std::string(name.archive);
    state.appliedRoom = state.room;
    state.requestedView = std::string(resourceEntryStem(name)) + ";static";
    state.appliedView = state.requestedView;
    state.viewFrame = k;
    state.viewAnimation.active = false;
    state.viewAnimation.frameCount = frames;
    state.viewQueue.clear();
    state.screenValid = false;
    state.redraw = true;
}

}  // namespace

std::uint16_t effectiveVideoFlags(std::uint16_t flags, bool& memory) {
    std::uint16_t effective = flags;
    if (memory && (flags & (qsxVideoTransition | qsxVideoFirstFrame)) == 0) effective |= qsxVideoFlag7;
    memory = (flags & qsxVideoTransition) != 0;
    return effective;
}

bool isGrateExitVideo(EngineState& state, const QsxVideoCommand& command) {
    if (!state.session.qsxRuntime || !state.session.qsxRuntime->inChildScript()) return false;
    const auto variables = state.session.qsxRuntime->variables();
    if (variables.size() <= grateVariable || variables[grateVariable] != 0x31) return false;
    const std::optional<ResourceName> name = state.session.qsxRuntime->resolveResource(command.reference);
    return name && name->archive == "MC" && resourceEntryStem(*name) == "mg_thru";
}

void applyVideoCommand(EngineState& state, ApplyContext& context, const QsxVideoCommand& command) {
    const bool grateExit = isGrateExitVideo(state, command);
    if (context.predecodeFuture != nullptr && !context.preparedVideos && !context.predecodeFailed) {
        const EngineTime waitStart = engineNow();
        try {
            context.preparedVideos = context.predecodeFuture->get();
            logFormatted("ENGINE", "intro preload handoff wait={:.3f}s",
                         std::chrono::duration<double>(engineNow() - waitStart).count());
        } catch (const std::exception& error) {
            context.predecodeFailed = true;
            logFormatted("ENGINE", "intro preload failed: {}", error.what());
        } catch (...) {
            context.predecodeFailed = true;
            logFormatted("ENGINE", "intro preload failed: {}", "unknown error");
        }
    }
    PreparedQsxVideo* prepared = nullptr;
    if (context.preparedVideos && !context.preparedStale &&
        context.nextPreparedIndex < context.preparedVideos->size()) {
        prepared = &(*context.preparedVideos)[context.nextPreparedIndex];
    }
    context.nextPreparedIndex += 1;
    const bool musicHere = context.startPreparedMusic && !context.preparedMusicStarted &&
                           (command.flags & qsxVideoTransition) == 0;
    std::uint64_t frames = 0;
    const bool played = playQsxVideo(state, command, musicHere, prepared, &frames);
    if (!played || frames == 0) context.preparedStale = true;
    if (!played) return;
    if (musicHere) context.preparedMusicStarted = true;
    if (grateExit && !state.window.quitRequested) {
        enterBasementFromGrate(state);
        context.enteredDungeon = state.raycast.active;
    }
}

bool playQsxVideo(EngineState& state, const QsxVideoCommand& command, bool startPreparedMusic,
                  PreparedQsxVideo* prepared, std::uint64_t* frames) {
    if (!state.session.qsxRuntime || command.reference == 0) return false;
    const std::optional<ResourceName> name = state.session.qsxRuntime->resolveResource(command.reference);
    if (!name) {
        warn("Unresolved QSX video ref " + hex4(command.reference));
        return false;
    }
    const std::string entry(resourceEntryName(*name));
    const std::string stem(resourceEntryStem(*name));

    std::unique_ptr<VdxVideo> video;
    if (prepared != nullptr && prepared->video) {
        video = std::move(prepared->video);
        video->decoded = true;
        logFormatted("ENGINE", "using predecoded QSX video {} / {}", name->archive, entry);
    } else {
        if (prepared != nullptr && !prepared->error.empty()) {
            logFormatted("ENGINE", "predecode unavailable for {} / {}: {}; decoding on demand", name->archive, entry,
                         prepared->error);
        }
        Result<VdxVideo> loaded = loadVdxFromArchive(name->archive, stem);
        if (!loaded) {
            warn("Cannot load QSX video " + hex4(command.reference) + ": " + loaded.error());
            return false;
        }
        video = std::make_unique<VdxVideo>(std::move(loaded).value());
    }

    const std::uint16_t effective = effectiveVideoFlags(command.flags, state.screen.previousVideoWasTransition);
    logFormatted("ENGINE", "QSX video request ref=0x{:04X} flags=0x{:04X} effective=0x{:04X} rate={}",
                 command.reference, command.flags, effective, command.rateOverride);

    try {
        if (!video->decoded) {
            if (state.screenIndices.size() != screenIndexBytes) state.screenIndices.assign(screenIndexBytes, 0);
            VdxDecodeBase base;
            base.baseRgb = state.backgroundRgb;
            base.baseIndices = state.backgroundIndices;
            base.overlay = std::span<const std::uint8_t>(state.screenIndices).subspan(bandIndexOffset, bandIndexBytes);
            base.basePalette = state.palette;
            base.lockBaseColours = state.screen.paletteMergeOnce;
            decodeVdx(*video, base, effective);
            video->decoded = true;
        }
        if (video->paletteMerged) state.screen.paletteMergeOnce = false;
        if (frames != nullptr) *frames = video->rgbFrames.size();
        if (command.rateOverride != 0) video->rateOverride = command.rateOverride;

        if ((effective & qsxVideoTransition) != 0) {
            paintTransition(state, *video);
            return true;
        }

        logFormatted("ENGINE", "QSX video decoded {} / {} frames={} audio={} bytes", name->archive, entry,
                     video->rgbFrames.size(), video->pcm.size());
        state.screenValid = true;
        struct Playing {
            ScreenState& screen;
            explicit Playing(ScreenState& shown) : screen(shown) { screen.videoPlaying = true; }
            ~Playing() { screen.videoPlaying = false; }
        } playing(state.screen);
        const char* screen = startPreparedMusic ? preparationScreen(audioPlayers().midiMode()) : nullptr;
        if (screen != nullptr) {
            playWithPreparationScreen(state, *video, entry, screen);
        } else {
            state.screen.blackScreen = false;
            playVdxSkippable(state, entry, video.get(), startPreparedMusic);
        }
    } catch (const std::exception& error) {
        state.screen.videoPlaying = false;
        warn("Cannot decode/play QSX video " + hex4(command.reference) + ": " + error.what());
        return false;
    }
    keepAsStillView(state, std::move(video), effective, *name);
    return true;
}

bool basementPoseOpen(const BasementGrid* map, const BasementPosition& pose) {
    if (map == nullptr) return false;
    const float rows = static_cast<float>(map->size());
    const float columns = map->empty() ? 0.0f : static_cast<float>(map->front().size());
    // Written so that NaN fails every comparison.
    if (!(pose.x >= 0.0f) || !(pose.y >= 0.0f) || !(pose.y < rows) || !(pose.x < columns)) return false;
    const auto row = static_cast<std::size_t>(std::floor(pose.y));
    const auto column = static_cast<std::size_t>(std::floor(pose.x));
    if (row >= map->size() || column >= (*map)[row].size()) return false;
    const std::uint8_t cell = (*map)[row][column];
    return cell == 0 || (cell >= 0xF0 && cell <= 0xF3);
}

void enterBasementFromGrate(EngineState& state) {
    logFormatted("ENGINE", "GRATE solved: mg_thru.vdx complete; fading into raycaster basement");
    fadeToBasement(state);
    if (state.window.quitRequested) return;
    state.mainMenu = false;
    state.busyCursor = false;
    state.dungeon.raycasterParked = false;
    state.session.gameMenuOpen = false;
    if (state.dungeon.module != nullptr) state.dungeon.module->enter(state);
    if (state.dungeon.savedBasementPosition) {
        const BasementPosition pose = *state.dungeon.savedBasementPosition;
        state.dungeon.savedBasementPosition.reset();
        if (basementPoseOpen(state.raycast.map, pose)) {
            state.raycast.player.x = pose.x;
            state.raycast.player.y = pose.y;
            state.raycast.player.angle = pose.angle;
            state.redraw = true;
        }
    }
    state.screen.blackScreen = false;
    state.redraw = true;
    presentFrame(state, true);
    engineRefreshHoverCursor(state);
}

}  // namespace tavrin
