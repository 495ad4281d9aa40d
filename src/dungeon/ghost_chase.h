#pragma once
// The ghost chase of the dungeon view: the script's reference 0x3C57 arms it
// and loads the ghost on a worker thread; a second after that (once no clip
// plays) the ghost appears behind the player, follows down a distance field,
// and on contact a death clip plays and the dungeon restarts armed again.
// Reference 0x5037 only plays its video's sound. Main thread only, apart from
// the loader task.

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "dungeon/ghost_asset.h"
#include "dungeon/ghost_geometry.h"
#include "engine/engine_state.h"
#include "script/qsx_results.h"
#include "video/vdx.h"

namespace tavrin {

inline constexpr std::uint16_t ghostResetReference = 0x3C57;
inline constexpr std::uint16_t ghostSoundReference = 0x5037;
inline constexpr std::uint16_t ghostDeathClipReference = 0x3C53;

struct GhostChaseState {
    std::optional<GhostAsset> asset;
    std::future<GhostAsset> loader;
    bool armed = false;
    bool active = false;
    float ghostX = 0.0f;
    float ghostY = 0.0f;
    double elapsed = 0.0;  // seconds since the spawn, unclamped
    GhostDistanceField distanceField;
    GhostPoint lastPlayerPosition;
    std::optional<EngineTime> armTime;
    EngineTime lastTick{};
};

extern GhostChaseState ghostChase;

// What the chase uses of the sound, the console, the script and the videos.
// The defaults are the program's own; tests put stand-ins here.
using GhostClip = std::shared_ptr<const std::vector<std::uint8_t>>;
struct GhostChaseServices {
    bool (*isConsoleOpen)() = nullptr;  // absent: the console is never open
    bool (*pcmPlaying)();
    void (*playPcmEffect)(GhostClip clip);
    void (*playPcmEffectAt)(GhostClip clip);
    void (*stopPcm)();
    void (*setPcmPosition)(double lateral, double forward, bool occluded);
    // Plays a video modally and returns when it has played.
    bool (*playQsxVideo)(EngineState& state, const QsxVideoCommand& command);
    std::optional<ResourceName> (*resolveResource)(const EngineState& state, std::uint16_t reference);
    Result<VdxVideo> (*loadVideo)(std::string_view archive, std::string_view name);
    // The loader task's body; runs on a worker thread.
    GhostAsset (*loadGhostAsset)();
};
GhostChaseServices defaultGhostChaseServices();
extern GhostChaseServices ghostChaseServices;

// The two references the dungeon takes over; others are not for it. Errors
// are logged, never thrown.
void handleRaycastVideoRef(const EngineState& state, const QsxVideoCommand& command);
// One tick of the chase, after the player's movement.
void updateGhostChase(EngineState& state);
// A ghost is in the maze.
bool isGhostVisible();
// The death clip and the restart.
void handleGhostContact(EngineState& state);
// Places the ghost's sound around the listener (gains, pan, occlusion).
void updateGhostSound(const RaycastState& state);

// Entering the dungeon from the grate: no ghost, not armed, no countdown.
void resetGhostChase();
// Resuming a dungeon parked behind the game menu: the time in the menu does
// not count.
void resumeGhostClock();
// The engine's shutdown: waits for a running loader while everything it uses
// still exists, and drops the asset.
void shutdownGhostChase();

// The ghost's speed in cells per second for a walking speed in cells per 1/60 s.
float ghostSpeed(float walkSpeed);

}  // namespace tavrin
