#pragma once
// The light and the procedural materials of the dungeon view, in single
// precision: the torch-like falloff, the value noise, the quiet floor and the
// foundation stone of the walls. The raycast programs carry the same
// routines; both renderers must agree on every value.

#include <cstdint>

namespace tavrin {

// 0.65 at the player, falling with distance and steeply past the light's range.
float basementLight(float distance, float range);

// The Hermite step, clamped to 0..1.
float smoothstep(float edge0, float edge1, float x);

// A float to a signed 32-bit integer, truncating toward zero; values beyond
// the range give its nearest end and a value that is not a number gives 0.
std::int32_t saturatingInt(float value);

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

}  // namespace tavrin
