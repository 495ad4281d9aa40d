#pragma once
// The raycaster's tuning from the configuration, the sample count for large
// views, and the 64-byte constant block the back ends' raycast programs read.

#include <cstdint>

#include "dungeon/raycast_types.h"
#include "engine/engine_state.h"

namespace tavrin {

// The settings record: read from the configuration once per frame, before the
// frame is built, and used by everything that draws or explores in it. Its
// initial values are the defaults, so it can be used before the first reload.
struct RaycastSettings {
    float visualScale = 3.0f;   // `raycastScale`: taller walls, farther planes
    float falloffMul = 0.85f;   // `raycastFalloffMul`: darkening toward the corners
    float fovMul = 1.0f;        // `raycastFovMul`: applied to the field of view everywhere
    int supersample = 1;        // `raycastSupersample`, 1..8
    float torchRange = 6.0f;    // the light's reach in cells; no key
    bool forceGpu = false;      // `raycastForceGpu`: the GPU program even on a software device
};

extern RaycastSettings raycastSettings;

// Rereads the keys. A missing key, or one that does not hold a number (for
// `raycastForceGpu`: true or false), takes its default; the sample count is truncated and clamped to 1..8 (a
// negative count is 1).
void reloadRaycastSettings();

// The sample count for a view of width x height pixels: 1 from 1920 x 1080
// pixels up, at most 2 from 1280 x 720 up, else unchanged.
int supersampleForResolution(int samples, int width, int height);

// The field of view the projections use: fov x fovMul, kept within 1 and 179
// degrees. At 180 degrees or more, or at 0 or less, tan(fov / 2) is infinite,
// zero or negative and every projection turns inside out.
float effectiveFov(float fov, float fovMul);

// The block for a view of width x height pixels of the grid, from the pose,
// the overlay state and the measured frame rate in the engine state and the
// settings record as last read. The sample count is lowered by the engine's
// client size. When the pose's field of view times `fovMul` lies outside the
// bounds of effectiveFov, the block carries the bounded field of view with a
// multiplier of 1.
RaycastConstants fillRaycastConstants(const EngineState& state, const BasementGrid& grid, std::uint32_t width,
                                      std::uint32_t height);

}  // namespace tavrin
