#include "dungeon/stone_materials.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/saturating_cast.h"

namespace tavrin {

float basementLight(float distance, float range) {
    const float d = std::max(distance, 0.0f);
    const float t = d / (std::max(range, 0.1f) * 0.9f);
    return 0.65f / ((1.0f + 0.035f * d) * (1.0f + t * t * t));
}

float smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float floorHash(float x, float y) {
    std::uint32_t h = static_cast<std::uint32_t>(saturatingCast<std::int32_t>(x)) * 374761393u +
                      static_cast<std::uint32_t>(saturatingCast<std::int32_t>(y)) * 668265263u + 1937u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>(h ^ (h >> 16)) / 4294967296.0f;
}

float floorNoise(float x, float y) {
    NoiseCorners corners;
    return floorNoise(x, y, corners);
}

float floorNoise(float x, float y, NoiseCorners& corners) {
    const float ix = std::floor(x);
    const float iy = std::floor(y);
    float u = x - ix;
    float v = y - iy;
    u = u * u * (3.0f - 2.0f * u);
    v = v * v * (3.0f - 2.0f * v);
    if (!(ix == corners.ix && iy == corners.iy)) {
        corners.ix = ix;
        corners.iy = iy;
        corners.h00 = floorHash(ix, iy);
        corners.h10 = floorHash(ix + 1.0f, iy);
        corners.h01 = floorHash(ix, iy + 1.0f);
        corners.h11 = floorHash(ix + 1.0f, iy + 1.0f);
    }
    const float top = corners.h00 + (corners.h10 - corners.h00) * u;
    const float bottom = corners.h01 + (corners.h11 - corners.h01) * u;
    return top + (bottom - top) * v;
}

namespace {

// A noise lookup at scale times (x, y) is a finite value: weighted by an exact
// zero it then adds nothing, and can be left out without changing a bit.
bool finiteLookup(float x, float y, float scale) {
    return std::isfinite(scale * x) && std::isfinite(scale * y);
}

}  // namespace

float quietFloor(float x, float y, float footprint) {
    const float detail = 1.0f - smoothstep(0.015f, 0.09f, footprint);
    const float grain = floorNoise(9.0f * x, 9.0f * y) - 0.5f;
    // Far floor has no flecks; their noise is not worked out there.
    const float flecks = detail == 0.0f && finiteLookup(x, y, 43.0f)
                             ? 0.0f
                             : smoothstep(0.72f, 0.9f, floorNoise(43.0f * x, 43.0f * y)) * detail;
    return (106.0f + 4.0f * grain - 5.0f * flecks) / 255.0f;
}

float foundationStone(float x, float y, float footprint) {
    StoneCache cache;
    return foundationStone(x, y, footprint, cache);
}

float foundationStone(float x, float y, float footprint, StoneCache& cache) {
    const float wx = 1.7f * x + 0.22f * floorNoise(3.0f * x, 3.0f * y, cache.warpX);
    const float wy = 1.7f * y + 0.22f * floorNoise(3.0f * x + 37.0f, 3.0f * y + 19.0f, cache.warpY);
    const float ix = std::floor(wx);
    const float iy = std::floor(wy);
    if (!(ix == cache.cellX && iy == cache.cellY)) {
        cache.cellX = ix;
        cache.cellY = iy;
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const float cx = ix + static_cast<float>(i);
                const float cy = iy + static_cast<float>(j);
                const int k = (j + 1) * 3 + (i + 1);
                cache.seed[k] = floorHash(cx, cy);
                cache.seedY[k] = floorHash(cx + 71.0f, cy - 43.0f);
            }
        }
    }
    float first = 100.0f;
    float second = 100.0f;
    float stone = 0.5f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const float cx = ix + static_cast<float>(i);
            const float cy = iy + static_cast<float>(j);
            const int k = (j + 1) * 3 + (i + 1);
            const float seed = cache.seed[k];
            const float dx = wx - cx - 0.15f - 0.7f * seed;
            const float dy = wy - cy - 0.15f - 0.7f * cache.seedY[k];
            const float q = dx * dx + dy * dy;
            if (q < first) {
                second = first;
                first = q;
                stone = seed;
            } else {
                second = std::min(second, q);
            }
        }
    }
    const float ridge = std::sqrt(second) - std::sqrt(first);
    const float aa = std::max(0.008f, 1.7f * footprint);
    float mortar = 1.0f - smoothstep(0.025f, 0.025f + aa, ridge);
    const float detail = 1.0f - smoothstep(0.015f, 0.09f, footprint);
    // Far walls have no chips and no grain; their noises are not worked out there.
    float chips = 0.0f;
    float grain = 0.0f;
    if (!(detail == 0.0f && finiteLookup(x, y, 95.0f) && finiteLookup(x, y, 43.0f))) {
        chips = smoothstep(0.68f, 0.86f, floorNoise(43.0f * x, 43.0f * y)) * detail;
        grain = (floorNoise(95.0f * x, 95.0f * y) - 0.5f) * detail;
    }
    const float grey = 106.0f + 12.0f * (stone - 0.5f) +
                       18.0f * (floorNoise(4.0f * x, 4.0f * y, cache.shade) - 0.5f) + 9.0f * grain - 23.0f * chips;
    mortar *= 1.0f - smoothstep(0.08f, 0.3f, footprint);
    const float mixed = grey + (65.0f - grey) * mortar;
    return (106.0f + 0.9f * (mixed - 106.0f)) / 255.0f;
}

}  // namespace tavrin
