#pragma once
// The light and the procedural materials of the dungeon view, in single
// precision: the torch-like falloff, the value noise, the quiet floor and the
// foundation stone of the walls. The raycast programs carry the same
// routines; both renderers must agree on every value.

#include <cstdint>
#include <limits>

namespace tavrin {

// 0.65 at the player, falling with distance and steeply past the light's range.
float basementLight(float distance, float range);

// The Hermite step, clamped to 0..1.
float smoothstep(float edge0, float edge1, float x);

// A hash of the integer cell of (x, y) in 0..1.
float floorHash(float x, float y);

// Value noise: floorHash at the four corners of the cell, blended with eased
// weights.
float floorNoise(float x, float y);

// The floor's grey in 0..1; footprint is the size of a pixel on the floor,
// which fades the flecks out with distance.
float quietFloor(float x, float y, float footprint);

// Irregular stones with mortar, grey in 0..1; footprint is the size of a
// pixel on the wall, which fades fine detail and the seams out with distance.
float foundationStone(float x, float y, float footprint);

// The corner hashes of the last lattice cell a noise lookup used.
struct NoiseCorners {
    float ix = std::numeric_limits<float>::quiet_NaN();  // never equal: the first lookup fills it
    float iy = 0.0f;
    float h00 = 0.0f;
    float h10 = 0.0f;
    float h01 = 0.0f;
    float h11 = 0.0f;
};

// What neighbouring pixels of one wall column share: the same noise cells and
// stone cells come back row after row, and their hashes are most of the cost
// of a wall pixel. Only hashes are kept, so every result is the same value as
// without it. One per column of one ray, on one thread.
struct StoneCache {
    NoiseCorners warpX;
    NoiseCorners warpY;
    NoiseCorners shade;
    float cellX = std::numeric_limits<float>::quiet_NaN();
    float cellY = 0.0f;
    float seed[9] = {};
    float seedY[9] = {};
};

// floorNoise through the corner hashes of `corners` when (x, y) lies in the
// same cell.
float floorNoise(float x, float y, NoiseCorners& corners);

// foundationStone through `cache`.
float foundationStone(float x, float y, float footprint, StoneCache& cache);

// The largest grey, times 255, that foundationStone and quietFloor can give
// (about 123.6 and 108): below one over these a light makes every byte 0.
inline constexpr float brightestStone = 125.0f;
inline constexpr float brightestFloor = 110.0f;

// What the distance of the ceiling and floor seen in a pixel row depends on:
// the view's half height, the distance scale, the tangent of half the field
// of view (at least 0.001), the ray's cosine against the view's direction and
// the light's range.
struct PlaneRows {
    float halfH = 0.0f;
    float visualScale = 1.0f;
    float tanGuard = 1.0f;
    float cosCorr = 1.0f;
    float torchRange = 1.0f;
};

}  // namespace tavrin
