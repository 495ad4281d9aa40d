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
// `raycastForceGpu`: true or false), takes its default, and so does a number
// beyond float's range. The sample count is truncated and clamped to 1..8 (a
// negative count is 1); the scale is kept within 0.01..100 and the falloff
// within -100..100 (see raycastScaleRange).
void reloadRaycastSettings();

// The bounds the scale and the falloff are kept within. Every projection
// divides by the scale and the planes' distance grows with it, so a scale of
// 0 or less turns the picture inside out and one near float's limit makes the
// distances infinite; 0.01 and 100 leave walls 300 times lower and 33 times
// taller than the default does, far past any view worth having. The falloff
// multiplies each pixel's shade: a multiplier of -100 makes the corners 101
// times as bright (still finite after eight samples are summed), and at 100
// only the pixels within a hundredth of the radius of the centre are lit.
inline constexpr float raycastScaleRange[2] = {0.01f, 100.0f};
inline constexpr float raycastFalloffRange[2] = {-100.0f, 100.0f};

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
