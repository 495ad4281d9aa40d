#include "tools/megatexture/stone_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tavrin {
namespace {

constexpr float tileColumns = 1024.0f;
constexpr float tileUnitsAcross = 3.0f;

float clampUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

// floor without a library call, the same value to the bit (a negative zero
// stays one).
float floorExact(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return std::floor(x);
    const float t = static_cast<float>(static_cast<std::int32_t>(x));
    if (t == x) return x;
    return t > x ? t - 1.0f : t;
}

// The mortar mask from its coverage before the final curve: pow gives 0 and 1
// back unchanged, and most texels are bare stone.
float mortarMask(float coverage) {
    if (coverage == 0.0f) return 0.0f;
    if (coverage == 1.0f) return 1.0f;
    return std::pow(coverage, 0.8f);
}

}  // namespace

StonePainter::StonePainter(const TileGenParams& params, bool vector)
    : params_(params), vector_(vector && stonePainterHasVectorPath), cellSeed_(params.seed * 59167u + 123u) {
    float frequency = 1.0f;
    float amplitude = 1.0f;
    for (std::int32_t i = 0; i < params_.octaves; ++i) {
        Octave octave;
        octave.frequency = frequency;
        octave.amplitude = amplitude;
        octave.seed = params_.seed + static_cast<std::uint32_t>(i);
        warpX_.push_back(octave);
        octave.seed = (params_.seed ^ 0x9E3779B9u) + static_cast<std::uint32_t>(i);
        warpY_.push_back(octave);
        amplitudes_ += amplitude;
        frequency *= 2.0f;
        amplitude *= 0.5f;
    }
}

void StonePainter::startRow(std::int32_t y) {
    row_ = y;
    v_ = (static_cast<float>(y) + 0.5f) / tileColumns;
    height_ = static_cast<float>(y) / tileColumns;
    const auto setRow = [](Octave& octave, float rowValue) {
        const float ys = rowValue * octave.frequency;
        const float fy0 = floorExact(ys);
        octave.y0 = static_cast<std::int32_t>(fy0);
        octave.fy = ys - fy0;
        octave.sy = smoothstep01(octave.fy);
        octave.haveCell = false;
    };
    for (Octave& octave : warpX_) setRow(octave, v_ * params_.warpFrequency + 17.3f);
    for (Octave& octave : warpY_) setRow(octave, v_ * params_.warpFrequency + 47.9f);
}

void StonePainter::enterLatticeCell(Octave& o, std::int32_t x0) {
    const LatticeGradient corners[4] = {latticeGradient(o.seed, x0, o.y0), latticeGradient(o.seed, x0 + 1, o.y0),
                                        latticeGradient(o.seed, x0, o.y0 + 1),
                                        latticeGradient(o.seed, x0 + 1, o.y0 + 1)};
    for (int i = 0; i < 4; ++i) {
        o.gradients[2 * i] = corners[i].cosine;
        o.gradients[2 * i + 1] = corners[i].sine;
    }
    o.x0 = x0;
    o.haveCell = true;
}

void StonePainter::enterStoneCell(std::int32_t cx, std::int32_t cy) {
    int k = 0;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx, ++k) {
            const std::int32_t cellX = cx + dx;
            const std::int32_t cellY = cy + dy;
            const std::uint32_t h = hashCell(cellX, cellY, cellSeed_);
            featureX_[k] = static_cast<float>(cellX) + static_cast<float>(h & 0xFFFFu) / 65535.0f;
            featureY_[k] = static_cast<float>(cellY) + static_cast<float>(h >> 16) / 65535.0f;
        }
    }
    cellX_ = cx;
    cellY_ = cy;
    haveCells_ = true;
}

float StonePainter::warpNoise(std::vector<Octave>& octaves, float x) {
    float sum = 0.0f;
    for (Octave& o : octaves) {
        const float xs = x * o.frequency;
        const float fx0 = floorExact(xs);
        const auto x0 = static_cast<std::int32_t>(fx0);
        if (!o.haveCell || o.x0 != x0) enterLatticeCell(o, x0);
        const float* g = o.gradients;
        // gradientNoise's expression, term by term.
        const float fx = xs - fx0;
        const float sx = smoothstep01(fx);
        const float a = g[0] * fx + g[1] * o.fy;
        const float b = g[2] * (fx - 1.0f) + g[3] * o.fy;
        const float c = g[4] * fx + g[5] * (o.fy - 1.0f);
        const float d = g[6] * (fx - 1.0f) + g[7] * (o.fy - 1.0f);
        const float noise = (a * (1.0f - sx) + b * sx) * (1.0f - o.sy) + (c * (1.0f - sx) + d * sx) * o.sy;
        sum += noise * o.amplitude;
    }
    return amplitudes_ > 0.0f ? sum / amplitudes_ : 0.0f;
}

float StonePainter::mortarCoverage(float u) {
    const TileGenParams& p = params_;
    float v = v_;
    if (p.warpAmount > 0.0f) {
        const float wx = warpNoise(warpX_, u * p.warpFrequency + 31.1f);
        const float wy = warpNoise(warpY_, u * p.warpFrequency + 101.7f);
        u += (2.0f * wx - 1.0f) * p.warpAmount * 0.25f;
        v += (2.0f * wy - 1.0f) * p.warpAmount * 0.25f;
    }
    const float px = u * p.cellFrequency;
    const float py = v * p.cellFrequency;
    const auto cx = static_cast<std::int32_t>(floorExact(px));
    const auto cy = static_cast<std::int32_t>(floorExact(py));
    if (!haveCells_ || cx != cellX_ || cy != cellY_) enterStoneCell(cx, cy);
    // Squared distances in worleyDistances' order, so ties fall alike.
    float f1 = 1e18f;
    float f2 = 1e18f;
    for (int k = 0; k < 9; ++k) {
        const float ox = featureX_[k] - px;
        const float oy = featureY_[k] - py;
        const float q = ox * ox + oy * oy;
        if (q < f1) {
            f2 = f1;
            f1 = q;
        } else if (q < f2) {
            f2 = q;
        }
    }
    const float gap = std::sqrt(f2) - std::sqrt(f1);
    return clampUnit(1.0f - smoothstepRange(0.25f * p.mortarWidth, 0.85f * p.mortarWidth, gap));
}

void StonePainter::writeTexel(float coverage, const CornerAoEntry& corner, std::uint8_t* out) const {
    const float m = clampUnit(mortarMask(coverage));
    const float d = corner.cornerAtStart || corner.cornerAtEnd
                        ? 1.0f - cornerOcclusion(corner.position, height_, corner.cornerAtStart, corner.cornerAtEnd)
                        : 0.0f;
    const std::uint32_t texel = packStoneTexel(m, d, params_.mortarLevel);
    out[0] = static_cast<std::uint8_t>(texel);
    out[1] = static_cast<std::uint8_t>(texel >> 8);
    out[2] = static_cast<std::uint8_t>(texel >> 16);
    out[3] = static_cast<std::uint8_t>(texel >> 24);
}

#if defined(__SSE2__) || defined(_M_X64)
namespace {

// The scalar operations above, four lanes at a time. minps and maxps return
// their second operand on equal values, which keeps std::clamp's result for
// a negative zero; no fused multiply-add is used, so each product and sum is
// rounded as in the plain path.
__m128 clampUnit4(__m128 v) { return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v)); }

__m128 smoothstep4(__m128 x) {
    const __m128 t = clampUnit4(x);
    return _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t)));
}

__m128 floor4(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f))) != 0xF) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, x);
        for (float& lane : lanes) lane = floorExact(lane);
        return _mm_load_ps(lanes);
    }
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
    const __m128 whole = _mm_cmpeq_ps(t, x);
    return _mm_or_ps(_mm_and_ps(whole, x), _mm_andnot_ps(whole, t));
}

__m128 select4(__m128 mask, __m128 ifTrue, __m128 ifFalse) {
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

bool sameLanes(const std::int32_t (&lanes)[4], std::int32_t value) {
    return lanes[0] == value && lanes[1] == value && lanes[2] == value && lanes[3] == value;
}

}  // namespace

void StonePainter::paintFour(std::int32_t x, const CornerAoEntry* corners, std::uint8_t* out) {
    const TileGenParams& p = params_;
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 u = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_set_epi32(3, 2, 1, 0)));
    u = _mm_mul_ps(_mm_div_ps(_mm_add_ps(u, _mm_set1_ps(0.5f)), _mm_set1_ps(tileColumns)),
                   _mm_set1_ps(tileUnitsAcross));
    __m128 v = _mm_set1_ps(v_);

    const auto noise4 = [&](std::vector<Octave>& octaves, __m128 at) {
        __m128 sum = _mm_setzero_ps();
        for (Octave& o : octaves) {
            const __m128 xs = _mm_mul_ps(at, _mm_set1_ps(o.frequency));
            const __m128 fx0 = floor4(xs);
            alignas(16) std::int32_t x0[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_cvttps_epi32(fx0));
            __m128 g[8];
            if (o.haveCell && sameLanes(x0, o.x0)) {
                for (int i = 0; i < 8; ++i) g[i] = _mm_set1_ps(o.gradients[i]);
            } else {
                // Lanes across a lattice line: each lane its own cell's gradients.
                alignas(16) float lanes[8][4];
                for (int lane = 0; lane < 4; ++lane) {
                    if (!o.haveCell || o.x0 != x0[lane]) enterLatticeCell(o, x0[lane]);
                    for (int i = 0; i < 8; ++i) lanes[i][lane] = o.gradients[i];
                }
                for (int i = 0; i < 8; ++i) g[i] = _mm_load_ps(lanes[i]);
            }
            const __m128 fx = _mm_sub_ps(xs, fx0);
            const __m128 fx1 = _mm_sub_ps(fx, one);
            const __m128 fy = _mm_set1_ps(o.fy);
            const __m128 fy1 = _mm_set1_ps(o.fy - 1.0f);
            const __m128 sx = smoothstep4(fx);
            const __m128 rx = _mm_sub_ps(one, sx);
            const __m128 a = _mm_add_ps(_mm_mul_ps(g[0], fx), _mm_mul_ps(g[1], fy));
            const __m128 b = _mm_add_ps(_mm_mul_ps(g[2], fx1), _mm_mul_ps(g[3], fy));
            const __m128 c = _mm_add_ps(_mm_mul_ps(g[4], fx), _mm_mul_ps(g[5], fy1));
            const __m128 d = _mm_add_ps(_mm_mul_ps(g[6], fx1), _mm_mul_ps(g[7], fy1));
            const __m128 top = _mm_add_ps(_mm_mul_ps(a, rx), _mm_mul_ps(b, sx));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(c, rx), _mm_mul_ps(d, sx));
            const __m128 noise = _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(1.0f - o.sy)),
                                            _mm_mul_ps(bottom, _mm_set1_ps(o.sy)));
            sum = _mm_add_ps(sum, _mm_mul_ps(noise, _mm_set1_ps(o.amplitude)));
        }
        return amplitudes_ > 0.0f ? _mm_div_ps(sum, _mm_set1_ps(amplitudes_)) : _mm_setzero_ps();
    };

    if (p.warpAmount > 0.0f) {
        const __m128 frequency = _mm_set1_ps(p.warpFrequency);
        const __m128 wx = noise4(warpX_, _mm_add_ps(_mm_mul_ps(u, frequency), _mm_set1_ps(31.1f)));
        const __m128 wy = noise4(warpY_, _mm_add_ps(_mm_mul_ps(u, frequency), _mm_set1_ps(101.7f)));
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 amount = _mm_set1_ps(p.warpAmount);
        const __m128 quarter = _mm_set1_ps(0.25f);
        u = _mm_add_ps(u, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(two, wx), one), amount), quarter));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(two, wy), one), amount), quarter));
    }

    const __m128 px = _mm_mul_ps(u, _mm_set1_ps(p.cellFrequency));
    const __m128 py = _mm_mul_ps(v, _mm_set1_ps(p.cellFrequency));
    alignas(16) std::int32_t cx[4];
    alignas(16) std::int32_t cy[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cx), _mm_cvttps_epi32(floor4(px)));
    _mm_store_si128(reinterpret_cast<__m128i*>(cy), _mm_cvttps_epi32(floor4(py)));
    __m128 featureX[9];
    __m128 featureY[9];
    if (haveCells_ && sameLanes(cx, cellX_) && sameLanes(cy, cellY_)) {
        for (int k = 0; k < 9; ++k) {
            featureX[k] = _mm_set1_ps(featureX_[k]);
            featureY[k] = _mm_set1_ps(featureY_[k]);
        }
    } else {
        alignas(16) float lanesX[9][4];
        alignas(16) float lanesY[9][4];
        for (int lane = 0; lane < 4; ++lane) {
            if (!haveCells_ || cellX_ != cx[lane] || cellY_ != cy[lane]) enterStoneCell(cx[lane], cy[lane]);
            for (int k = 0; k < 9; ++k) {
                lanesX[k][lane] = featureX_[k];
                lanesY[k][lane] = featureY_[k];
            }
        }
        for (int k = 0; k < 9; ++k) {
            featureX[k] = _mm_load_ps(lanesX[k]);
            featureY[k] = _mm_load_ps(lanesY[k]);
        }
    }
    __m128 f1 = _mm_set1_ps(1e18f);
    __m128 f2 = f1;
    for (int k = 0; k < 9; ++k) {
        const __m128 ox = _mm_sub_ps(featureX[k], px);
        const __m128 oy = _mm_sub_ps(featureY[k], py);
        const __m128 q = _mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy));
        const __m128 nearer = _mm_cmplt_ps(q, f1);
        const __m128 second = _mm_cmplt_ps(q, f2);
        f2 = select4(nearer, f1, select4(second, q, f2));
        f1 = select4(nearer, q, f1);
    }
    const __m128 gap = _mm_sub_ps(_mm_sqrt_ps(f2), _mm_sqrt_ps(f1));
    const float low = 0.25f * p.mortarWidth;
    const float high = 0.85f * p.mortarWidth;
    const __m128 ramp = _mm_div_ps(_mm_sub_ps(gap, _mm_set1_ps(low)), _mm_set1_ps(high - low));
    const __m128 coverage = clampUnit4(_mm_sub_ps(one, smoothstep4(ramp)));

    const bool anyCorner = corners[0].cornerAtStart || corners[0].cornerAtEnd || corners[1].cornerAtStart ||
                           corners[1].cornerAtEnd || corners[2].cornerAtStart || corners[2].cornerAtEnd ||
                           corners[3].cornerAtStart || corners[3].cornerAtEnd;
    if (!anyCorner && _mm_movemask_ps(_mm_cmpeq_ps(coverage, _mm_setzero_ps())) == 0xF) {
        std::memset(out, 0, 16);
        return;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, coverage);
    for (int lane = 0; lane < 4; ++lane) writeTexel(lanes[lane], corners[lane], out + lane * 4);
}
#else
void StonePainter::paintFour(std::int32_t, const CornerAoEntry*, std::uint8_t*) {}
#endif

void StonePainter::paintRow(std::int32_t y, std::int32_t firstColumn, std::int32_t count,
                            const CornerAoEntry* corners, std::uint8_t* out) {
    if (y != row_) startRow(y);
    std::int32_t j = 0;
    if (vector_) {
        for (; j + 4 <= count; j += 4) paintFour(firstColumn + j, corners + j, out + static_cast<std::size_t>(j) * 4);
    }
    for (; j < count; ++j) {
        const float u = (static_cast<float>(firstColumn + j) + 0.5f) / tileColumns * tileUnitsAcross;
        writeTexel(mortarCoverage(u), corners[j], out + static_cast<std::size_t>(j) * 4);
    }
}

std::uint32_t StonePainter::texel(std::int32_t x, std::int32_t y, const CornerAoEntry& corner) {
    std::uint8_t bytes[4];
    paintRow(y, x, 1, &corner, bytes);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace tavrin
