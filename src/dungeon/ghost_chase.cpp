#include "dungeon/ghost_chase.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/pcm_player.h"
#include "core/log.h"
#include "dungeon/cast_ray.h"
#include "dungeon/dungeon_runtime.h"
#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_mode.h"
#include "engine/engine_platform.h"
#include "engine/frame_pacing.h"
#include "engine/video_command.h"
#include "video/vdx_archive.h"
#include "video/vdx_decode.h"

namespace tavrin {

GhostChaseState ghostChase;

namespace {

// The spawn waits this long after arming.
constexpr auto spawnDelay = std::chrono::seconds(1);
// A tick never steps the ghost for more than this much time.
constexpr double longestGhostStep = 0.1;

bool pcmIsPlaying() { return ghostChaseServices.pcmPlaying != nullptr && ghostChaseServices.pcmPlaying(); }

bool consoleOpen() { return ghostChaseServices.isConsoleOpen != nullptr && ghostChaseServices.isConsoleOpen(); }

void stopClip() {
    if (ghostChaseServices.stopPcm != nullptr) ghostChaseServices.stopPcm();
}

GhostPoint playerPosition(const RaycastState& state) { return {state.player.x, state.player.y}; }

// Takes the loader's result once it is ready; an error disarms the chase.
void collectLoader() {
    if (!ghostChase.loader.valid()) return;
    if (ghostChase.loader.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    try {
        ghostChase.asset = ghostChase.loader.get();
    } catch (const std::exception& error) {
        logFormatted("ENGINE", "Ghost preparation: {}", error.what());
        ghostChase.armed = false;
    }
}

void playVideoSound(const EngineState& state, const QsxVideoCommand& command) {
    if (ghostChaseServices.resolveResource == nullptr || ghostChaseServices.loadVideo == nullptr) return;
    try {
        const std::optional<ResourceName> name = ghostChaseServices.resolveResource(state, command.reference);
        if (!name) return;
        Result<VdxVideo> loaded = ghostChaseServices.loadVideo(name->archive, resourceEntryStem(*name));
        if (!loaded) {
            appendLog("ENGINE", loaded.error());
            return;
        }
        VdxVideo video = std::move(loaded).value();
        if (!video.decoded) decodeVdxFrames(video);
        if (!video.pcm.empty() && ghostChaseServices.playPcmEffect != nullptr) {
            ghostChaseServices.playPcmEffect(std::make_shared<const std::vector<std::uint8_t>>(video.pcm));
        }
    } catch (const std::exception& error) {
        appendLog("ENGINE", error.what());
    }
}

void startLoader() {
    GhostAsset (*load)() = ghostChaseServices.loadGhostAsset;
    if (load == nullptr) load = loadGhostAsset;
    // A task still running from an earlier reference is waited for first (the
    // future of an asynchronous task waits when it is replaced).
    ghostChase.loader = std::async(std::launch::async, load);
}

std::optional<ResourceName> resolveWithRuntime(const EngineState& state, std::uint16_t reference) {
    if (!state.session.qsxRuntime) return std::nullopt;
    return state.session.qsxRuntime->resolveResource(reference);
}

bool playModally(EngineState& state, const QsxVideoCommand& command) {
    return playQsxVideo(state, command, false, nullptr);
}

void playEffect(GhostClip clip) { playPcmEffect(std::move(clip)); }
void playEffectAt(GhostClip clip) { playPcmEffectAt(std::move(clip)); }
bool pcmPlayingNow() { return isPcmPlaying(); }

}  // namespace

GhostChaseServices defaultGhostChaseServices() {
    GhostChaseServices services{};
    services.isConsoleOpen = nullptr;
    services.pcmPlaying = pcmPlayingNow;
    services.playPcmEffect = playEffect;
    services.playPcmEffectAt = playEffectAt;
    services.stopPcm = stopPcm;
    services.setPcmPosition = setPcmPosition;
    services.playQsxVideo = playModally;
    services.resolveResource = resolveWithRuntime;
    services.loadVideo = loadVdxFromArchive;
    services.loadGhostAsset = loadGhostAsset;
    return services;
}

GhostChaseServices ghostChaseServices = defaultGhostChaseServices();

float ghostSpeed(float walkSpeed) { return std::clamp(60.0f * walkSpeed * 0.65f, 1.5f, 6.0f); }

void handleRaycastVideoRef(const EngineState& state, const QsxVideoCommand& command) {
    try {
        if (command.reference == ghostResetReference) {
            ghostChase.active = false;
            ghostChase.asset.reset();
            resetDistanceField(ghostChase.distanceField);
            ghostChase.armed = true;
            ghostChase.armTime.reset();
            startLoader();
        } else if (command.reference == ghostSoundReference) {
            playVideoSound(state, command);
        }
    } catch (const std::exception& error) {
        // A thread that cannot be started leaves the chase without a loader.
        appendLog("ENGINE", error.what());
    }
}

bool isGhostVisible() { return ghostChase.active; }

void updateGhostSound(const RaycastState& state) {
    const BasementGrid* grid = state.map;
    if (grid == nullptr || ghostChaseServices.setPcmPosition == nullptr) return;
    const RaycastPlayer& player = state.player;
    const float rx = ghostChase.ghostX - player.x;
    const float ry = ghostChase.ghostY - player.y;
    const float distance = std::sqrt(rx * rx + ry * ry);
    const float reach = std::max(distance, 0.001f);
    const RayHit hit = castRay(*grid, player.x, player.y, rx / reach, ry / reach);
    const bool occluded = distance > hit.distance + 0.1f;
    const float lateral = -rx * std::sin(player.angle) + ry * std::cos(player.angle);
    const float forward = rx * std::cos(player.angle) + ry * std::sin(player.angle);
    ghostChaseServices.setPcmPosition(lateral, forward, occluded);
}

void updateGhostChase(EngineState& state) {
    const EngineTime now = engineNow();
    RaycastState& raycast = state.raycast;
    if (consoleOpen()) {
        ghostChase.lastTick = now;
        ghostChase.lastPlayerPosition = playerPosition(raycast);
        clearRaycastKeys(dungeonRuntime(state).raycastKeys);
        return;
    }
    if (ghostChase.armed && !pcmIsPlaying() && !ghostChase.armTime) ghostChase.armTime = now;
    collectLoader();
    const BasementGrid* grid = raycast.map;
    if (grid == nullptr) return;

    if (ghostChase.armed && ghostChase.asset && ghostChase.armTime && now - *ghostChase.armTime >= spawnDelay &&
        !pcmIsPlaying()) {
        const std::optional<GhostPoint> spawn =
            chooseGhostSpawn(ghostChase.distanceField, *grid, playerPosition(raycast), raycast.player.angle);
        if (spawn) {
            ghostChase.ghostX = spawn->x;
            ghostChase.ghostY = spawn->y;
            ghostChase.lastPlayerPosition = playerPosition(raycast);
            ghostChase.armed = false;
            ghostChase.active = true;
            ghostChase.elapsed = 0.0;
            ghostChase.lastTick = now;
            updateGhostSound(raycast);
            if (ghostChaseServices.playPcmEffectAt != nullptr && ghostChase.asset->audio &&
                !ghostChase.asset->audio->empty()) {
                ghostChaseServices.playPcmEffectAt(ghostChase.asset->audio);
            }
        }
    }
    if (!ghostChase.active || !ghostChase.asset) return;

    const double dt = std::chrono::duration<double>(now - ghostChase.lastTick).count();
    ghostChase.lastTick = now;
    ghostChase.elapsed += dt;
    const float fade = ghostFade(ghostChase.elapsed, ghostChase.asset->actorStartTime);

    const GhostPoint player = playerPosition(raycast);
    const GhostPoint ghost{ghostChase.ghostX, ghostChase.ghostY};
    const bool swept = fade > 0.0f && ghostSweptContact(*grid, ghost, ghostChase.lastPlayerPosition, player);
    ghostChase.lastPlayerPosition = player;

    const float length = static_cast<float>(std::clamp(dt, 0.0, longestGhostStep)) * ghostSpeed(raycast.walkSpeed) * fade;
    const GhostPoint moved = stepGhost(ghostChase.distanceField, *grid, ghost, player, length);
    ghostChase.ghostX = moved.x;
    ghostChase.ghostY = moved.y;
    updateGhostSound(raycast);

    if (swept || (fade > 0.0f && ghostTouchesPlayer(*grid, moved, player))) {
        ghostChase.active = false;
        handleGhostContact(state);
    } else {
        state.redraw = true;
    }
}

void handleGhostContact(EngineState& state) {
    ghostChase.armed = false;
    state.dungeon.savedBasementPosition.reset();
    state.dungeon.deathClipActive = true;
    appendLog("ENGINE", "Ghost contact: death clip, then restart dungeon chase");
    clearRaycastKeys(dungeonRuntime(state).raycastKeys);
    stopClip();

    state.raycast.active = false;
    state.dungeon.raycasterParked = false;
    state.session.gameMenuOpen = false;
    resetAnimation(state.viewAnimation);
    state.screen.blackScreen = false;
    engineReapplyWindowSize(state);

    if (ghostChaseServices.playQsxVideo != nullptr) {
        ghostChaseServices.playQsxVideo(state, QsxVideoCommand{ghostDeathClipReference, 0, 0});
    }
    stopClip();

    if (!state.window.quitRequested) {
        const BasementGrid* grid = state.raycast.map;
        // The player returns to the start cell of the maze the chase ran in.
        DungeonRuntime& runtime = dungeonRuntime(state);
        if (grid != nullptr) {
            enterRaycastMode(state, runtime, *grid);
        } else {
            enterRaycastMode(state, runtime);
        }
        resetDistanceField(ghostChase.distanceField);
        ghostChase.elapsed = 0.0;
        ghostChase.armed = true;
        ghostChase.armTime = engineNow();
        state.screen.blackScreen = false;
        state.redraw = true;
        engineRefreshHoverCursor(state);
    }
    state.dungeon.deathClipActive = false;
}

void resetGhostChase() {
    ghostChase.armed = false;
    ghostChase.active = false;
    ghostChase.armTime.reset();
}

void resumeGhostClock() { ghostChase.lastTick = engineNow(); }

void shutdownGhostChase() {
    if (ghostChase.loader.valid()) {
        ghostChase.loader.wait();
        ghostChase.loader = std::future<GhostAsset>();
    }
    ghostChase.asset.reset();
    ghostChase.active = false;
    ghostChase.armed = false;
}

}  // namespace tavrin
