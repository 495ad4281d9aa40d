#include "tools/megatexture/stone_texture.h"

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

constexpr float twoPi = 6.2831855f;
constexpr float tileColumns = 1024.0f;
constexpr float tileUnitsAcross = 3.0f;
constexpr float oneGreyStep = 0.003921569f;  // 1/255

float clampUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Computes every gradient afresh.
struct PlainGradients {
    LatticeGradient operator()(std::uint32_t seed, std::int32_t ix, std::int32_t iy) { return latticeGradient(seed, ix, iy); }
};

template <class Gradients>
float dotWith(Gradients& gradients, std::uint32_t seed, std::int32_t ix, std::int32_t iy, float dx, float dy) {
    const LatticeGradient g = gradients(seed, ix, iy);
    return g.cosine * dx + g.sine * dy;
}

template <class Gradients>
float gradientNoiseWith(Gradients& gradients, float x, float y, std::uint32_t seed) {
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const auto x0 = static_cast<std::int32_t>(fx0);
    const auto y0 = static_cast<std::int32_t>(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const float sx = smoothstep01(fx);
    const float sy = smoothstep01(fy);
    const float a = dotWith(gradients, seed, x0, y0, fx, fy);
    const float b = dotWith(gradients, seed, x0 + 1, y0, fx - 1.0f, fy);
    const float c = dotWith(gradients, seed, x0, y0 + 1, fx, fy - 1.0f);
    const float d = dotWith(gradients, seed, x0 + 1, y0 + 1, fx - 1.0f, fy - 1.0f);
    return (a * (1.0f - sx) + b * sx) * (1.0f - sy) + (c * (1.0f - sx) + d * sx) * sy;
}

template <class Gradients>
float fbmNoiseWith(Gradients& gradients, float x, float y, std::int32_t octaves, std::uint32_t seed) {
    float sum = 0.0f;
    float amplitudes = 0.0f;
    float frequency = 1.0f;
    float amplitude = 1.0f;
    for (std::int32_t i = 0; i < octaves; ++i) {
        sum += gradientNoiseWith(gradients, x * frequency, y * frequency, seed + static_cast<std::uint32_t>(i)) *
               amplitude;
        amplitudes += amplitude;
        frequency *= 2.0f;
        amplitude *= 0.5f;
    }
    return amplitudes > 0.0f ? sum / amplitudes : 0.0f;
}

template <class Gradients>
float mortarMaskWith(Gradients& gradients, float u, float v, const TileGenParams& p) {
    if (p.warpAmount > 0.0f) {
        const float wx = fbmNoiseWith(gradients, u * p.warpFrequency + 31.1f, v * p.warpFrequency + 17.3f, p.octaves,
                                      p.seed);
        const float wy = fbmNoiseWith(gradients, u * p.warpFrequency + 101.7f, v * p.warpFrequency + 47.9f,
                                      p.octaves, p.seed ^ 0x9E3779B9u);
        u += (2.0f * wx - 1.0f) * p.warpAmount * 0.25f;
        v += (2.0f * wy - 1.0f) * p.warpAmount * 0.25f;
    }
    const WorleyDistances cells = worleyDistances(u, v, p.cellFrequency, p.seed * 59167u + 123u);
    const float m = clampUnit(1.0f - smoothstepRange(0.25f * p.mortarWidth, 0.85f * p.mortarWidth, cells.f2 - cells.f1));
    return std::pow(m, 0.8f);
}

template <class Gradients>
std::uint32_t texelWith(Gradients& gradients, std::int32_t x, std::int32_t y, const TileGenParams& p, float position,
                        bool cornerAtStart, bool cornerAtEnd) {
    const float u = (static_cast<float>(x) + 0.5f) / tileColumns * tileUnitsAcross;
    const float v = (static_cast<float>(y) + 0.5f) / tileColumns;
    const float m = clampUnit(mortarMaskWith(gradients, u, v, p));
    const float d = 1.0f - cornerOcclusion(position, static_cast<float>(y) / tileColumns, cornerAtStart, cornerAtEnd);
    return packStoneTexel(m, d, p.mortarLevel);
}

}  // namespace

LatticeGradient latticeGradient(std::uint32_t seed, std::int32_t ix, std::int32_t iy) {
    const float angle = static_cast<float>(hashCell(ix, iy, seed)) / 4294967296.0f * twoPi;
    return {std::cos(angle), std::sin(angle)};
}

std::uint32_t packStoneTexel(float m, float d, float mortarLevel) {
    if (!(m > 0.0f) && !(d > 0.0f)) return 0;
    const float alpha = 0.5f * d * (1.0f - m) + m;
    if (!(alpha >= oneGreyStep)) return 0;
    const float grey = clampUnit(mortarLevel * m / alpha);
    const auto level = static_cast<std::uint32_t>(std::round(grey * 255.0f));
    const auto opacity = static_cast<std::uint32_t>(std::round(clampUnit(alpha) * 255.0f));
    return level | level << 8 | level << 16 | opacity << 24;
}

TileGenParams sanitizeTileParams(const TileGenParams& params) {
    TileGenParams p = params;
    // NaN falls to the lower limit too: the comparisons below are false for it.
    p.mortarWidth = p.mortarWidth >= 0.0005f ? p.mortarWidth : 0.0005f;
    p.mortarLevel = p.mortarLevel > 0.0f ? std::min(p.mortarLevel, 1.0f) : 0.0f;
    p.octaves = std::max<std::int32_t>(1, p.octaves);
    p.warpFrequency = p.warpFrequency >= 0.001f ? p.warpFrequency : 0.001f;
    p.cellFrequency = p.cellFrequency >= 0.001f ? p.cellFrequency : 0.001f;
    p.warpAmount = p.warpAmount > 0.0f ? p.warpAmount : 0.0f;
    return p;
}

std::vector<CornerAoEntry> buildCornerLookup(const std::vector<MapEdge>& edges, int stripLength) {
    std::vector<CornerAoEntry> lookup(static_cast<std::size_t>(std::max(0, stripLength)));
    for (const MapEdge& edge : edges) {
        const float width = static_cast<float>(std::max(1, edge.width));
        for (int x = std::max(0, edge.offset); x < edge.offset + edge.width && x < stripLength; ++x) {
            lookup[static_cast<std::size_t>(x)] = {static_cast<float>(x - edge.offset) / width, edge.cornerAtStart,
                                                   edge.cornerAtEnd};
        }
    }
    return lookup;
}

std::uint32_t hashCell(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x1B873593u) ^ (static_cast<std::uint32_t>(y) * 0xCC9E2D51u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float smoothstep01(float x) {
    const float t = clampUnit(x);
    return t * t * (3.0f - 2.0f * t);
}

float smoothstepRange(float a, float b, float x) { return smoothstep01((x - a) / (b - a)); }

float gradientDot(std::uint32_t seed, std::int32_t ix, std::int32_t iy, float dx, float dy) {
    PlainGradients plain;
    return dotWith(plain, seed, ix, iy, dx, dy);
}

float gradientNoise(float x, float y, std::uint32_t seed) {
    PlainGradients plain;
    return gradientNoiseWith(plain, x, y, seed);
}

float fbmNoise(float x, float y, std::int32_t octaves, std::uint32_t seed) {
    PlainGradients plain;
    return fbmNoiseWith(plain, x, y, octaves, seed);
}

WorleyDistances worleyDistances(float x, float y, float frequency, std::uint32_t seed) {
    const float px = x * frequency;
    const float py = y * frequency;
    const auto cx = static_cast<std::int32_t>(std::floor(px));
    const auto cy = static_cast<std::int32_t>(std::floor(py));
    // Squared distances until the end.
    float f1 = 1e18f;
    float f2 = 1e18f;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t cellX = cx + dx;
            const std::int32_t cellY = cy + dy;
            const std::uint32_t h = hashCell(cellX, cellY, seed);
            const float featureX = static_cast<float>(cellX) + static_cast<float>(h & 0xFFFFu) / 65535.0f;
            const float featureY = static_cast<float>(cellY) + static_cast<float>(h >> 16) / 65535.0f;
            const float ox = featureX - px;
            const float oy = featureY - py;
            const float q = ox * ox + oy * oy;
            if (q < f1) {
                f2 = f1;
                f1 = q;
            } else if (q < f2) {
                f2 = q;
            }
        }
    }
    return {std::sqrt(f1), std::sqrt(f2)};
}

float stoneMortarMask(float u, float v, const TileGenParams& params) {
    PlainGradients plain;
    return mortarMaskWith(plain, u, v, params);
}

float cornerShade(float k, float s) { return (1.0f - smoothstep01(s / 0.25f)) * k * 0.7f; }

float cornerOcclusion(float position, float height, bool atStart, bool atEnd) {
    float o = 1.0f;
    if (atStart || atEnd) {
        const float b = std::fabs(height - 0.5f) * 2.0f;
        const float k = smoothstep01(1.0f - b / 0.4f) * 0.5f + 0.5f;
        if (atStart) o -= cornerShade(k, position);
        if (atEnd) o -= cornerShade(k, 1.0f - position);
    }
    return clampUnit(o);
}

std::uint32_t stoneTexel(std::int32_t x, std::int32_t y, const TileGenParams& params, float position,
                         bool cornerAtStart, bool cornerAtEnd) {
    PlainGradients plain;
    return texelWith(plain, x, y, params, position, cornerAtStart, cornerAtEnd);
}

}  // namespace tavrin
