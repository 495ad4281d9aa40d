#include "dungeon/stone_materials_avx2.h"

// Eight rows at a time with 256-bit vectors. Every step is the scalar
// routine's step in the same order, with the same rounding: plain multiplies
// and adds (never fused), correctly rounded division and square root, floor
// by rounding toward minus infinity, and the hash's integer arithmetic on
// 32-bit lanes. So each lane holds exactly the value the scalar routine gives.
// Only these functions are compiled for AVX2; the caller checks the processor
// before it calls them.

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>

#include "dungeon/stone_materials.h"

namespace tavrin {

namespace {

#define TAVRIN_AVX2 __attribute__((target("avx2")))
#define TAVRIN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

using Floats = __m256;
using Ints = __m256i;

TAVRIN_AVX2_INLINE Floats splat(float value) { return _mm256_set1_ps(value); }
TAVRIN_AVX2_INLINE Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
TAVRIN_AVX2_INLINE Floats sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
TAVRIN_AVX2_INLINE Floats mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
TAVRIN_AVX2_INLINE Floats div(Floats a, Floats b) { return _mm256_div_ps(a, b); }
TAVRIN_AVX2_INLINE Floats floorOf(Floats a) { return _mm256_floor_ps(a); }
// a where the mask is clear, b where it is set.
TAVRIN_AVX2_INLINE Floats select(Floats a, Floats b, Floats mask) { return _mm256_blendv_ps(a, b, mask); }
TAVRIN_AVX2_INLINE Floats less(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
TAVRIN_AVX2_INLINE Floats equal(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }

// The seeds of the nine stone cells around one cell, as foundationStone
// hashes them.
struct CellSeeds {
    float cellX = __builtin_nanf("");  // never equal: the first lookup fills it
    float cellY = 0.0f;
    float seed[9] = {};
    float seedY[9] = {};
};

void fill(CellSeeds& cells, float ix, float iy) {
    cells.cellX = ix;
    cells.cellY = iy;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const float cx = ix + static_cast<float>(i);
            const float cy = iy + static_cast<float>(j);
            const int k = (j + 1) * 3 + (i + 1);
            cells.seed[k] = floorHash(cx, cy);
            cells.seedY[k] = floorHash(cx + 71.0f, cy - 43.0f);
        }
    }
}

// saturatingCast<std::int32_t>: truncation, the range's ends beyond it, 0 for not-a-number.
TAVRIN_AVX2_INLINE Ints saturating(Floats value) {
    Ints truncated = _mm256_cvttps_epi32(value);  // out of range and NaN give INT_MIN
    const Floats high = _mm256_cmp_ps(value, splat(2147483648.0f), _CMP_GE_OQ);
    truncated = _mm256_blendv_epi8(truncated, _mm256_set1_epi32(0x7FFFFFFF), _mm256_castps_si256(high));
    const Floats nan = _mm256_cmp_ps(value, value, _CMP_UNORD_Q);
    return _mm256_andnot_si256(_mm256_castps_si256(nan), truncated);
}

constexpr std::uint32_t hashX = 374761393u;
constexpr std::uint32_t hashY = 668265263u;

// The hash's sum of the two cell coordinates, before its mixing.
TAVRIN_AVX2_INLINE Ints hashSum(Ints cellX, Ints cellY) {
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cellX, _mm256_set1_epi32(static_cast<int>(hashX))),
                                             _mm256_mullo_epi32(cellY, _mm256_set1_epi32(static_cast<int>(hashY)))),
                            _mm256_set1_epi32(1937));
}

// The sum of the cell dx, dy away: the arithmetic wraps, so it is the sum's
// own plus a constant.
TAVRIN_AVX2_INLINE Ints hashSumAway(Ints sum, int dx, int dy) {
    const std::uint32_t step = static_cast<std::uint32_t>(dx) * hashX + static_cast<std::uint32_t>(dy) * hashY;
    return _mm256_add_epi32(sum, _mm256_set1_epi32(static_cast<int>(step)));
}

TAVRIN_AVX2_INLINE Floats hashMix(Ints h) {
    h = _mm256_mullo_epi32(_mm256_xor_si256(h, _mm256_srli_epi32(h, 13)), _mm256_set1_epi32(1274126177));
    h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
    // The unsigned value to float in one rounding: both halves convert exactly
    // and the sum is rounded once, as a 64-bit conversion of the whole is.
    const Floats upper = _mm256_cvtepi32_ps(_mm256_srli_epi32(h, 16));
    const Floats lower = _mm256_cvtepi32_ps(_mm256_and_si256(h, _mm256_set1_epi32(0xFFFF)));
    const Floats whole = add(mul(upper, splat(65536.0f)), lower);
    return mul(whole, splat(1.0f / 4294967296.0f));  // a power of two: exact as the division
}

TAVRIN_AVX2_INLINE Floats hash(Floats x, Floats y) { return hashMix(hashSum(saturating(x), saturating(y))); }

// Small means every cell coordinate is an integer below 2^23 in size: adding
// a small integer to it is exact, and so is its conversion, so the
// neighbouring cells' sums follow from one cell's.
TAVRIN_AVX2_INLINE bool allSmall(Floats x, Floats y) {
    const Floats sign = splat(-0.0f);
    const Floats bound = splat(65536.0f);  // times the scale at most 95, with room for the warp and offsets
    const Floats ax = _mm256_andnot_ps(sign, x);
    const Floats ay = _mm256_andnot_ps(sign, y);
    return _mm256_movemask_ps(_mm256_and_ps(less(ax, bound), less(ay, bound))) == 0xFF;
}

// The hashes at the four corners of one noise cell, as floorNoise takes them.
struct CornerHashes {
    float cellX = __builtin_nanf("");  // never equal: the first lookup fills it
    float cellY = 0.0f;
    float h[4] = {};
};

void fill(CornerHashes& cells, float ix, float iy) {
    cells.cellX = ix;
    cells.cellY = iy;
    cells.h[0] = floorHash(ix, iy);
    cells.h[1] = floorHash(ix + 1.0f, iy);
    cells.h[2] = floorHash(ix, iy + 1.0f);
    cells.h[3] = floorHash(ix + 1.0f, iy + 1.0f);
}

// The cells a thread's wall columns used lately, found by their coordinates'
// bits; one spare entry for when two cells wanted together fall on one slot.
template <class Entry>
struct CellTable {
    static constexpr unsigned slots = 64;
    Entry entries[slots + 1];
};

template <class Entry>
__attribute__((always_inline)) inline const Entry& cellOf(CellTable<Entry>& table, float ix, float iy,
                                                          const void* keep) {
    const std::uint32_t key = __builtin_bit_cast(std::uint32_t, ix) * 0x9E3779B1u ^
                              __builtin_bit_cast(std::uint32_t, iy) * 0x85EBCA77u;
    Entry* entry = &table.entries[key >> 26];
    if (entry->cellX == ix && entry->cellY == iy) return *entry;
    Entry* spare = &table.entries[CellTable<Entry>::slots];
    if (spare->cellX == ix && spare->cellY == iy) return *spare;
    if (entry == keep) entry = spare;
    fill(*entry, ix, iy);
    return *entry;
}

// The lanes whose cell is the first lane's, and whether every lane's cell is
// the first lane's or the last lane's.
struct TwoCells {
    Floats firstX;
    Floats firstY;
    Floats lastX;
    Floats lastY;
    Floats inFirst;
    bool covered;
    bool one;  // every lane in the first lane's cell
};

TAVRIN_AVX2_INLINE TwoCells twoCells(Floats ix, Floats iy) {
    TwoCells cells;
    cells.firstX = _mm256_permutevar8x32_ps(ix, _mm256_set1_epi32(0));
    cells.firstY = _mm256_permutevar8x32_ps(iy, _mm256_set1_epi32(0));
    cells.lastX = _mm256_permutevar8x32_ps(ix, _mm256_set1_epi32(7));
    cells.lastY = _mm256_permutevar8x32_ps(iy, _mm256_set1_epi32(7));
    cells.inFirst = _mm256_and_ps(equal(ix, cells.firstX), equal(iy, cells.firstY));
    const Floats inLast = _mm256_and_ps(equal(ix, cells.lastX), equal(iy, cells.lastY));
    cells.covered = _mm256_movemask_ps(_mm256_or_ps(cells.inFirst, inLast)) == 0xFF;
    cells.one = _mm256_movemask_ps(cells.inFirst) == 0xFF;
    return cells;
}

// floorNoise; through `cache` (when given) where the lanes share two cells.
template <bool small>
TAVRIN_AVX2_INLINE Floats noise(Floats x, Floats y, CellTable<CornerHashes>* cache = nullptr) {
    const Floats ix = floorOf(x);
    const Floats iy = floorOf(y);
    Floats u = sub(x, ix);
    Floats v = sub(y, iy);
    u = mul(mul(u, u), sub(splat(3.0f), mul(splat(2.0f), u)));
    v = mul(mul(v, v), sub(splat(3.0f), mul(splat(2.0f), v)));
    Floats h00;
    Floats h10;
    Floats h01;
    Floats h11;
    TwoCells cells{};
    if (cache != nullptr) cells = twoCells(ix, iy);
    if (cache != nullptr && cells.one) {
        const CornerHashes& a = cellOf(*cache, _mm256_cvtss_f32(cells.firstX), _mm256_cvtss_f32(cells.firstY), nullptr);
        h00 = splat(a.h[0]);
        h10 = splat(a.h[1]);
        h01 = splat(a.h[2]);
        h11 = splat(a.h[3]);
    } else if (cache != nullptr && cells.covered) {
        const CornerHashes& a = cellOf(*cache, _mm256_cvtss_f32(cells.firstX), _mm256_cvtss_f32(cells.firstY), nullptr);
        const CornerHashes& b = cellOf(*cache, _mm256_cvtss_f32(cells.lastX), _mm256_cvtss_f32(cells.lastY), &a);
        h00 = select(splat(b.h[0]), splat(a.h[0]), cells.inFirst);
        h10 = select(splat(b.h[1]), splat(a.h[1]), cells.inFirst);
        h01 = select(splat(b.h[2]), splat(a.h[2]), cells.inFirst);
        h11 = select(splat(b.h[3]), splat(a.h[3]), cells.inFirst);
    } else if constexpr (small) {
        const Ints sum = hashSum(_mm256_cvttps_epi32(ix), _mm256_cvttps_epi32(iy));
        h00 = hashMix(sum);
        h10 = hashMix(hashSumAway(sum, 1, 0));
        h01 = hashMix(hashSumAway(sum, 0, 1));
        h11 = hashMix(hashSumAway(sum, 1, 1));
    } else {
        const Floats ix1 = add(ix, splat(1.0f));
        const Floats iy1 = add(iy, splat(1.0f));
        h00 = hash(ix, iy);
        h10 = hash(ix1, iy);
        h01 = hash(ix, iy1);
        h11 = hash(ix1, iy1);
    }
    const Floats top = add(h00, mul(sub(h10, h00), u));
    const Floats bottom = add(h01, mul(sub(h11, h01), u));
    return add(top, mul(sub(bottom, top), v));
}

// std::clamp(t, 0, 1) with its comparisons, so signed zeros and NaN come out
// as they do there.
TAVRIN_AVX2_INLINE Floats smooth(float edge0, float edge1, Floats x) {
    Floats t = div(sub(x, splat(edge0)), splat(edge1 - edge0));
    t = select(t, splat(0.0f), less(t, splat(0.0f)));
    t = select(t, splat(1.0f), less(splat(1.0f), t));
    return mul(mul(t, t), sub(splat(3.0f), mul(splat(2.0f), t)));
}

// True when every lane of the noise lookups at scale times (x, y) is finite,
// so a lookup weighted by an exact zero adds nothing.
TAVRIN_AVX2_INLINE bool allFinite(Floats x, Floats y, float scale) {
    const Floats infinity = splat(__builtin_inff());
    const Floats sign = splat(-0.0f);
    const Floats ax = _mm256_andnot_ps(sign, mul(splat(scale), x));
    const Floats ay = _mm256_andnot_ps(sign, mul(splat(scale), y));
    return _mm256_movemask_ps(_mm256_and_ps(less(ax, infinity), less(ay, infinity))) == 0xFF;
}

TAVRIN_AVX2_INLINE bool allZero(Floats value) {
    return _mm256_movemask_ps(_mm256_cmp_ps(value, splat(0.0f), _CMP_EQ_OQ)) == 0xFF;
}

// What one thread's wall rows keep of the cells they used.
struct StoneCells {
    CellTable<CellSeeds> seeds;
    CellTable<CornerHashes> warpX;
    CellTable<CornerHashes> warpY;
    CellTable<CornerHashes> shade;
};

template <bool small>
TAVRIN_AVX2_INLINE Floats stone(Floats x, Floats y, Floats aa, Floats detail, Floats fade, StoneCells& cache) {
    const Floats x3 = mul(splat(3.0f), x);
    const Floats y3 = mul(splat(3.0f), y);
    const Floats wx = add(mul(splat(1.7f), x), mul(splat(0.22f), noise<small>(x3, y3, &cache.warpX)));
    const Floats warpY = noise<small>(add(x3, splat(37.0f)), add(y3, splat(19.0f)), &cache.warpY);
    const Floats wy = add(mul(splat(1.7f), y), mul(splat(0.22f), warpY));
    const Floats ix = floorOf(wx);
    const Floats iy = floorOf(wy);
    // The seeds of the nine cells around each lane's: from the scalar cache
    // when every lane sits in the first lane's cell or the last one's (rows
    // next to each other mostly do), else hashed lane by lane.
    Floats seeds[9];
    Floats seedsY[9];
    const TwoCells cells = twoCells(ix, iy);
    const Floats inFirst = cells.inFirst;
    if (cells.one) {
        const CellSeeds& a =
            cellOf(cache.seeds, _mm256_cvtss_f32(cells.firstX), _mm256_cvtss_f32(cells.firstY), nullptr);
        for (int k = 0; k < 9; ++k) {
            seeds[k] = splat(a.seed[k]);
            seedsY[k] = splat(a.seedY[k]);
        }
    } else if (cells.covered) {
        const CellSeeds& a =
            cellOf(cache.seeds, _mm256_cvtss_f32(cells.firstX), _mm256_cvtss_f32(cells.firstY), nullptr);
        const CellSeeds& b = cellOf(cache.seeds, _mm256_cvtss_f32(cells.lastX), _mm256_cvtss_f32(cells.lastY), &a);
        for (int k = 0; k < 9; ++k) {
            seeds[k] = select(splat(b.seed[k]), splat(a.seed[k]), inFirst);
            seedsY[k] = select(splat(b.seedY[k]), splat(a.seedY[k]), inFirst);
        }
    } else if constexpr (small) {
        const Ints sum = hashSum(_mm256_cvttps_epi32(ix), _mm256_cvttps_epi32(iy));
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const int k = (j + 1) * 3 + (i + 1);
                seeds[k] = hashMix(hashSumAway(sum, i, j));
                seedsY[k] = hashMix(hashSumAway(sum, i + 71, j - 43));
            }
        }
    } else {
        for (int j = -1; j <= 1; ++j) {
            const Floats cy = add(iy, splat(static_cast<float>(j)));
            for (int i = -1; i <= 1; ++i) {
                const Floats cx = add(ix, splat(static_cast<float>(i)));
                const int k = (j + 1) * 3 + (i + 1);
                seeds[k] = hash(cx, cy);
                seedsY[k] = hash(add(cx, splat(71.0f)), sub(cy, splat(43.0f)));
            }
        }
    }
    Floats first = splat(100.0f);
    Floats second = splat(100.0f);
    Floats chosen = splat(0.5f);
    for (int j = -1; j <= 1; ++j) {
        const Floats cy = add(iy, splat(static_cast<float>(j)));
        for (int i = -1; i <= 1; ++i) {
            const Floats cx = add(ix, splat(static_cast<float>(i)));
            const int k = (j + 1) * 3 + (i + 1);
            const Floats seed = seeds[k];
            const Floats dx = sub(sub(sub(wx, cx), splat(0.15f)), mul(splat(0.7f), seed));
            const Floats dy = sub(sub(sub(wy, cy), splat(0.15f)), mul(splat(0.7f), seedsY[k]));
            const Floats q = add(mul(dx, dx), mul(dy, dy));
            const Floats nearer = less(q, first);
            // std::min(second, q) is q only when q < second.
            second = select(_mm256_min_ps(q, second), first, nearer);
            first = select(first, q, nearer);
            chosen = select(chosen, seed, nearer);
        }
    }
    const Floats ridge = sub(_mm256_sqrt_ps(second), _mm256_sqrt_ps(first));
    // smoothstep(0.025, 0.025 + aa, ridge) with the span worked out as there.
    const Floats span = sub(add(splat(0.025f), aa), splat(0.025f));
    Floats t = div(sub(ridge, splat(0.025f)), span);
    t = select(t, splat(0.0f), less(t, splat(0.0f)));
    t = select(t, splat(1.0f), less(splat(1.0f), t));
    Floats mortar = sub(splat(1.0f), mul(mul(t, t), sub(splat(3.0f), mul(splat(2.0f), t))));
    Floats chips = splat(0.0f);
    Floats grain = splat(0.0f);
    if (!(allZero(detail) && allFinite(x, y, 95.0f) && allFinite(x, y, 43.0f))) {
        chips = mul(smooth(0.68f, 0.86f, noise<small>(mul(splat(43.0f), x), mul(splat(43.0f), y))), detail);
        grain = mul(sub(noise<small>(mul(splat(95.0f), x), mul(splat(95.0f), y)), splat(0.5f)), detail);
    }
    const Floats shade = noise<small>(mul(splat(4.0f), x), mul(splat(4.0f), y), &cache.shade);
    Floats grey = add(splat(106.0f), mul(splat(12.0f), sub(chosen, splat(0.5f))));
    grey = add(grey, mul(splat(18.0f), sub(shade, splat(0.5f))));
    grey = add(grey, mul(splat(9.0f), grain));
    grey = sub(grey, mul(splat(23.0f), chips));
    mortar = mul(mortar, fade);
    const Floats mixed = add(grey, mul(sub(splat(65.0f), grey), mortar));
    return div(add(splat(106.0f), mul(splat(0.9f), sub(mixed, splat(106.0f)))), splat(255.0f));
}

template <bool small>
TAVRIN_AVX2_INLINE Floats floorGrey(Floats x, Floats y, Floats footprint) {
    const Floats detail = sub(splat(1.0f), smooth(0.015f, 0.09f, footprint));
    const Floats grain = sub(noise<small>(mul(splat(9.0f), x), mul(splat(9.0f), y)), splat(0.5f));
    Floats flecks = splat(0.0f);
    if (!(allZero(detail) && allFinite(x, y, 43.0f))) {
        flecks = mul(smooth(0.72f, 0.9f, noise<small>(mul(splat(43.0f), x), mul(splat(43.0f), y))), detail);
    }
    const Floats grey = sub(add(splat(106.0f), mul(splat(4.0f), grain)), mul(splat(5.0f), flecks));
    return div(grey, splat(255.0f));
}

TAVRIN_AVX2_INLINE Floats stoneGroup(Floats x, Floats y, Floats aa, Floats detail, Floats fade, StoneCells& cache) {
    return allSmall(x, y) ? stone<true>(x, y, aa, detail, fade, cache) : stone<false>(x, y, aa, detail, fade, cache);
}

TAVRIN_AVX2_INLINE Floats floorGroup(Floats x, Floats y, Floats footprint) {
    return allSmall(x, y) ? floorGrey<true>(x, y, footprint) : floorGrey<false>(x, y, footprint);
}

// The last group of a run, short of eight: its free lanes repeat the run's
// last row, and only the rows of the run are written back.
struct Tail {
    float x[8];
    float y[8];
    float footprint[8];
    float out[8];
};

}  // namespace

TAVRIN_AVX2 void foundationStoneRowsAvx2(float x, const float* y, float footprint, float* out, int count) {
    if (count <= 0) return;
    // What depends on the footprint alone, worked out once as the scalar
    // routine works it out for every row.
    const Floats aa = splat(0.008f < 1.7f * footprint ? 1.7f * footprint : 0.008f);  // std::max
    const Floats detail = splat(1.0f - smoothstep(0.015f, 0.09f, footprint));
    const Floats fade = splat(1.0f - smoothstep(0.08f, 0.3f, footprint));
    const Floats xs = splat(x);
    // Kept from column to column: neighbouring columns share cells.
    thread_local StoneCells cache;
    int r = 0;
    for (; r + 8 <= count; r += 8) {
        _mm256_storeu_ps(out + r, stoneGroup(xs, _mm256_loadu_ps(y + r), aa, detail, fade, cache));
    }
    if (r < count) {
        Tail tail;
        for (int k = 0; k < 8; ++k) tail.y[k] = y[r + k < count ? r + k : count - 1];
        _mm256_storeu_ps(tail.out, stoneGroup(xs, _mm256_loadu_ps(tail.y), aa, detail, fade, cache));
        for (int k = 0; r + k < count; ++k) out[r + k] = tail.out[k];
    }
}

TAVRIN_AVX2 void quietFloorRowsAvx2(const float* x, const float* y, const float* footprint, float* out, int count) {
    if (count <= 0) return;
    int r = 0;
    for (; r + 8 <= count; r += 8) {
        _mm256_storeu_ps(out + r,
                         floorGroup(_mm256_loadu_ps(x + r), _mm256_loadu_ps(y + r), _mm256_loadu_ps(footprint + r)));
    }
    if (r < count) {
        Tail tail;
        for (int k = 0; k < 8; ++k) {
            const int from = r + k < count ? r + k : count - 1;
            tail.x[k] = x[from];
            tail.y[k] = y[from];
            tail.footprint[k] = footprint[from];
        }
        _mm256_storeu_ps(tail.out, floorGroup(_mm256_loadu_ps(tail.x), _mm256_loadu_ps(tail.y),
                                             _mm256_loadu_ps(tail.footprint)));
        for (int k = 0; r + k < count; ++k) out[r + k] = tail.out[k];
    }
}

TAVRIN_AVX2 void planeRowsAvx2(const PlaneRows& planes, float* distance, float* light, int first, int end) {
    if (end <= first) return;
    const Floats numerator = splat(planes.halfH * planes.visualScale);
    const Floats range = splat((planes.torchRange < 0.1f ? 0.1f : planes.torchRange) * 0.9f);  // std::max
    const Floats sign = splat(-0.0f);
    const Ints laneRows = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int r = first; r < end; r += 8) {
        const Floats yf = add(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(r), laneRows)), splat(0.5f));
        Floats away = _mm256_andnot_ps(sign, sub(yf, splat(planes.halfH)));
        away = select(away, splat(0.5f), less(away, splat(0.5f)));  // std::max(away, 0.5f)
        const Floats d = div(numerator, mul(mul(away, splat(planes.tanGuard)), splat(planes.cosCorr)));
        // basementLight(d, torchRange)
        const Floats near = select(d, splat(0.0f), less(d, splat(0.0f)));
        const Floats t = div(near, range);
        const Floats l =
            div(splat(0.65f), mul(add(splat(1.0f), mul(splat(0.035f), near)), add(splat(1.0f), mul(mul(t, t), t))));
        if (r + 8 <= end) {
            _mm256_storeu_ps(distance + r, d);
            _mm256_storeu_ps(light + r, l);
        } else {
            Tail tail;
            _mm256_storeu_ps(tail.x, d);
            _mm256_storeu_ps(tail.out, l);
            for (int k = 0; r + k < end; ++k) {
                distance[r + k] = tail.x[k];
                light[r + k] = tail.out[k];
            }
        }
    }
}

TAVRIN_AVX2 void falloffRowsAvx2(float dx, float halfH, float maxRadius, float falloffMul, float* out, int count) {
    const Ints laneRows = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const Floats across = mul(splat(dx), splat(dx));
    for (int r = 0; r < count; r += 8) {
        const Floats yf = add(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(r), laneRows)), splat(0.5f));
        const Floats dy = sub(yf, splat(halfH));
        const Floats radius = _mm256_sqrt_ps(add(across, mul(dy, dy)));
        const Floats value = sub(splat(1.0f), mul(div(radius, splat(maxRadius)), splat(falloffMul)));
        const Floats weight = select(splat(0.0f), value, less(splat(0.0f), value));  // std::max(0, value)
        if (r + 8 <= count) {
            _mm256_storeu_ps(out + r, weight);
        } else {
            Tail tail;
            _mm256_storeu_ps(tail.out, weight);
            for (int k = 0; r + k < count; ++k) out[r + k] = tail.out[k];
        }
    }
}

bool avx2Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace tavrin

#else

namespace tavrin {

void foundationStoneRowsAvx2(float, const float*, float, float*, int) {}
void quietFloorRowsAvx2(const float*, const float*, const float*, float*, int) {}
void planeRowsAvx2(const PlaneRows&, float*, float*, int, int) {}
void falloffRowsAvx2(float, float, float, float, float*, int) {}
bool avx2Available() { return false; }

}  // namespace tavrin

#endif
