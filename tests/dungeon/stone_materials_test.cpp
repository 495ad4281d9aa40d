#include "dungeon/stone_materials.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(SaturatingInt, TruncatesInRangeAndClampsBeyondIt) {
    constexpr auto maxInt = std::numeric_limits<std::int32_t>::max();
    constexpr auto minInt = std::numeric_limits<std::int32_t>::min();
    const struct {
        float value;
        std::int32_t expected;
    } cases[] = {
        {1.9f, 1},
        {-1.9f, -1},
        {0.0f, 0},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {-2147483648.0f, minInt},
        {3.0e9f, maxInt},
        {-3.0e9f, minInt},
        {std::numeric_limits<float>::infinity(), maxInt},
        {-std::numeric_limits<float>::infinity(), minInt},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(saturatingInt(test.value), test.expected);
    }
}

TEST(FloorHash, HashesTheTruncatedCellIntoZeroToOne) {
    // Reference values worked out with 32-bit wrapping arithmetic.
    EXPECT_FLOAT_EQ(floorHash(0.0f, 0.0f), 2671145927.0f / 4294967296.0f);
    EXPECT_FLOAT_EQ(floorHash(2.0f, 3.0f), 2806036252.0f / 4294967296.0f);
    EXPECT_FLOAT_EQ(floorHash(2.9f, 3.7f), floorHash(2.0f, 3.0f));  // truncation within the cell
    EXPECT_FLOAT_EQ(floorHash(-1.0f, 5.0f), 1285248385.0f / 4294967296.0f);
    EXPECT_FLOAT_EQ(floorHash(-0.5f, 0.5f), floorHash(0.0f, 0.0f));  // toward zero, not floor
}

TEST(FloorHash, FarCoordinatesSaturateInsteadOfOverflowing) {
    // A large distance scale or a narrow view sends floor points far out.
    EXPECT_FLOAT_EQ(floorHash(1.0e12f, 5.0f), 1326929421.0f / 4294967296.0f);
    EXPECT_FLOAT_EQ(floorHash(3.0e9f, 5.0f), floorHash(1.0e12f, 5.0f));
    EXPECT_FLOAT_EQ(floorHash(-1.0e20f, -1.0e20f), floorHash(0.0f, 0.0f));  // INT_MIN * odd wraps back
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(floorHash(nan, nan), floorHash(0.0f, 0.0f));
}

TEST(FloorNoise, MatchesTheHashAtCellCornersAndBlendsBetween) {
    EXPECT_FLOAT_EQ(floorNoise(2.0f, 3.0f), floorHash(2.0f, 3.0f));
    // Halfway along x the eased weight is exactly one half.
    EXPECT_FLOAT_EQ(floorNoise(2.5f, 3.0f), 0.5f * (floorHash(2.0f, 3.0f) + floorHash(3.0f, 3.0f)));
    for (float x = -4.0f; x < 4.0f; x += 0.37f) {
        const float n = floorNoise(x, 1.3f * x);
        EXPECT_GE(n, 0.0f);
        EXPECT_LT(n, 1.0f);
    }
}

TEST(BasementLight, FallsFromItsPeakWithDistanceAndRange) {
    EXPECT_FLOAT_EQ(basementLight(0.0f, 6.0f), 0.65f);
    EXPECT_FLOAT_EQ(basementLight(-3.0f, 6.0f), 0.65f);                       // behind counts as here
    EXPECT_NEAR(basementLight(5.4f, 6.0f), 0.65f / (1.189f * 2.0f), 1e-6f);  // t = 1 at 90 % of the range
    EXPECT_NEAR(basementLight(0.09f, 0.0f), 0.65f / ((1.0f + 0.035f * 0.09f) * 2.0f), 1e-6f);  // range at least 0.1
    EXPECT_GT(basementLight(3.0f, 6.0f), basementLight(4.0f, 6.0f));
}

TEST(Smoothstep, ClampsAndEases) {
    EXPECT_FLOAT_EQ(smoothstep(0.0f, 1.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstep(0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(smoothstep(0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstep(0.015f, 0.09f, 0.0525f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstep(2.0f, 4.0f, 2.5f), 0.15625f);
}

TEST(QuietFloor, FarFloorLosesItsFlecks) {
    // Beyond the detail footprint only the grain is left: 106 +- 2 of 255.
    for (float x = 0.0f; x < 5.0f; x += 0.173f) {
        const float grey = quietFloor(x, 2.0f * x, 0.5f) * 255.0f;
        EXPECT_GE(grey, 104.0f);
        EXPECT_LE(grey, 108.0f);
        EXPECT_FLOAT_EQ(grey, 106.0f + 4.0f * (floorNoise(9.0f * x, 18.0f * x) - 0.5f));
    }
}

TEST(FoundationStone, FarWallsHaveNoMortarAndNearOnesDo) {
    // At a large footprint the mortar term is gone and the grey stays near the
    // stone's own; close up the mortar's dark seams appear somewhere.
    float darkest = 255.0f;
    for (float x = 0.0f; x < 6.0f; x += 0.011f) {
        const float far = foundationStone(x, 1.0f, 0.4f) * 255.0f;
        EXPECT_GT(far, 90.0f);
        EXPECT_LT(far, 122.0f);
        darkest = std::min(darkest, foundationStone(x, 1.0f, 0.001f) * 255.0f);
    }
    EXPECT_LT(darkest, 80.0f);
}

// The stone written out step by step with plain noise lookups, to hold the
// shared-cell lookups against.
float referenceStone(float x, float y, float footprint) {
    const float wx = 1.7f * x + 0.22f * floorNoise(3.0f * x, 3.0f * y);
    const float wy = 1.7f * y + 0.22f * floorNoise(3.0f * x + 37.0f, 3.0f * y + 19.0f);
    const float ix = std::floor(wx);
    const float iy = std::floor(wy);
    float first = 100.0f;
    float second = 100.0f;
    float stone = 0.5f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const float cx = ix + static_cast<float>(i);
            const float cy = iy + static_cast<float>(j);
            const float seed = floorHash(cx, cy);
            const float dx = wx - cx - 0.15f - 0.7f * seed;
            const float dy = wy - cy - 0.15f - 0.7f * floorHash(cx + 71.0f, cy - 43.0f);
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
    const float chips = smoothstep(0.68f, 0.86f, floorNoise(43.0f * x, 43.0f * y)) * detail;
    const float grain = (floorNoise(95.0f * x, 95.0f * y) - 0.5f) * detail;
    const float grey = 106.0f + 12.0f * (stone - 0.5f) + 18.0f * (floorNoise(4.0f * x, 4.0f * y) - 0.5f) +
                       9.0f * grain - 23.0f * chips;
    mortar *= 1.0f - smoothstep(0.08f, 0.3f, footprint);
    const float mixed = grey + (65.0f - grey) * mortar;
    return (106.0f + 0.9f * (mixed - 106.0f)) / 255.0f;
}

TEST(FoundationStone, SharedCellLookupsGiveTheSameValueAsPlainOnes) {
    // Down wall columns as the renderer walks them (one cache per column),
    // through many stone and noise cells, on both sides of zero.
    const float columns[] = {-3.37f, -0.0f, 0.0f, 0.49f, 12.8f, 57.02f};
    const float footprints[] = {0.001f, 0.05f, 0.4f};
    int compared = 0;
    for (const float x : columns) {
        for (const float footprint : footprints) {
            StoneCache cache;
            for (int row = -200; row < 800; ++row) {
                const float y = static_cast<float>(row) * 0.0137f;
                const float cached = foundationStone(x, y, footprint, cache);
                const float reference = referenceStone(x, y, footprint);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(cached), std::bit_cast<std::uint32_t>(reference))
                    << "x " << x << " y " << y << " footprint " << footprint;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(foundationStone(x, y, footprint)),
                          std::bit_cast<std::uint32_t>(reference));
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 6 * 3 * 1000);

    // One cache across columns that jump about: a cell it holds is never
    // used for another.
    StoneCache shared;
    for (int n = 0; n < 600; ++n) {
        const float x = columns[static_cast<std::size_t>(n) % 6] + static_cast<float>(n % 7) * 0.31f;
        const float y = static_cast<float>(n % 53) * 0.21f - 2.0f;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(foundationStone(x, y, 0.02f, shared)),
                  std::bit_cast<std::uint32_t>(referenceStone(x, y, 0.02f)))
            << "x " << x << " y " << y;
    }
}

TEST(FloorNoise, SharedCornersGiveTheSameValueAsPlainLookups) {
    NoiseCorners corners;
    for (int n = 0; n < 2000; ++n) {
        const float x = -7.3f + static_cast<float>(n % 37) * 0.093f;
        const float y = -3.1f + static_cast<float>(n) * 0.0071f;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(floorNoise(x, y, corners)), std::bit_cast<std::uint32_t>(floorNoise(x, y)))
            << "x " << x << " y " << y;
    }
}

}  // namespace
}  // namespace tavrin
