#pragma once
// The procedural stone of the megatexture strip: irregular blocks whose
// mortar lines come from domain-warped Worley cell noise, and a shade near
// outer corners. The stone itself stays transparent, so a texel is an overlay
// of grey mortar and black corner shade. All functions here are pure and work
// in single precision, so every painter gives the same bytes.

#include <cstdint>
#include <vector>

#include "dungeon/map_edges.h"

namespace tavrin {

struct TileGenParams {
    std::uint32_t seed = 12345;   // seed of all noise
    float mortarWidth = 0.005f;   // in cell-distance units
    float mortarLevel = 0.3f;     // grey level of the mortar
    std::int32_t octaves = 2;     // octaves of the warp noise
    float warpFrequency = 1.7f;
    float cellFrequency = 2.0f;   // frequency of the stone cells
    float warpAmount = 0.4f;      // 0 turns the warp off
};

// A copy with the limits applied: mortarWidth at least 0.0005, mortarLevel
// 0..1, octaves at least 1, both frequencies at least 0.001, warpAmount at
// least 0.
TileGenParams sanitizeTileParams(const TileGenParams& params);

// One strip column: where it lies along its face (0..1) and whether that face
// turns around an outer corner at its start or end. A column no face covers
// has position 0 and no corners.
struct CornerAoEntry {
    float position = 0.0f;
    bool cornerAtStart = false;
    bool cornerAtEnd = false;
};

// One entry per strip column; a later face overwrites an earlier one.
std::vector<CornerAoEntry> buildCornerLookup(const std::vector<MapEdge>& edges, int stripLength);

// Noise primitives. hashCell is the MurmurHash3 finaliser over the mixed
// lattice point, all in 32-bit wrap-around arithmetic.
std::uint32_t hashCell(std::int32_t x, std::int32_t y, std::uint32_t seed);
float smoothstep01(float x);
float smoothstepRange(float a, float b, float x);
float gradientDot(std::uint32_t seed, std::int32_t ix, std::int32_t iy, float dx, float dy);
float gradientNoise(float x, float y, std::uint32_t seed);
float fbmNoise(float x, float y, std::int32_t octaves, std::uint32_t seed);

struct WorleyDistances {
    float f1 = 0.0f;  // distance to the nearest feature point
    float f2 = 0.0f;  // distance to the second nearest
};
WorleyDistances worleyDistances(float x, float y, float frequency, std::uint32_t seed);

// Mortar coverage 0..1 at strip coordinates u (3 units per tile across) and v
// (1 unit down the wall); the parameters must be sanitised.
float stoneMortarMask(float u, float v, const TileGenParams& params);
// 1 away from corners, down to 0.3 at a corner at mid-height.
float cornerOcclusion(float position, float height, bool atStart, bool atEnd);
float cornerShade(float k, float s);

// The texel at strip column x and row y as R | G << 8 | B << 16 | A << 24;
// the parameters must be sanitised.
std::uint32_t stoneTexel(std::int32_t x, std::int32_t y, const TileGenParams& params, float position,
                         bool cornerAtStart, bool cornerAtEnd);

// The gradient of a lattice point: the cosine and sine of its hashed angle.
struct LatticeGradient {
    float cosine = 0.0f;
    float sine = 0.0f;
};
LatticeGradient latticeGradient(std::uint32_t seed, std::int32_t ix, std::int32_t iy);

// The texel of mortar coverage m (0..1) over corner darkness d, packed as
// stoneTexel gives it.
std::uint32_t packStoneTexel(float m, float d, float mortarLevel);

}  // namespace tavrin
