#include "dungeon/stone_materials.h"

#include <cmath>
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

}  // namespace
}  // namespace tavrin
