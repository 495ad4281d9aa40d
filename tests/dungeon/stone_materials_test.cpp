#include "dungeon/stone_materials.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dungeon/material_rows.h"

namespace tavrin {
namespace {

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

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The floor written out step by step, flecks always looked up.
float referenceFloor(float x, float y, float footprint) {
    const float detail = 1.0f - smoothstep(0.015f, 0.09f, footprint);
    const float grain = floorNoise(9.0f * x, 9.0f * y) - 0.5f;
    const float flecks = smoothstep(0.72f, 0.9f, floorNoise(43.0f * x, 43.0f * y)) * detail;
    return (106.0f + 4.0f * grain - 5.0f * flecks) / 255.0f;
}

TEST(FineDetail, LeftOutWhereItsWeightIsZeroWithoutChangingABit) {
    // Footprints on both sides of where the detail fades out (0.09), and
    // coordinates whose fine lookups overflow to infinity, where the lookup
    // must still be made.
    const float footprints[] = {0.0f, 0.03f, 0.0899f, 0.09f, 0.0901f, 0.3f, 7.0f};
    const float places[][2] = {{0.0f, 0.0f}, {-3.37f, 1.25f}, {57.02f, -0.004f}, {1.0e6f, 3.5f}, {1.0e37f, 2.0f},
                               {2.0f, -1.0e37f}};
    for (const float footprint : footprints) {
        for (const auto& place : places) {
            for (int step = 0; step < 40; ++step) {
                const float x = place[0] + static_cast<float>(step) * 0.0173f;
                const float y = place[1] + static_cast<float>(step) * 0.0291f;
                SCOPED_TRACE(::testing::Message() << "x " << x << " y " << y << " footprint " << footprint);
                ASSERT_EQ(bits(foundationStone(x, y, footprint)), bits(referenceStone(x, y, footprint)));
                ASSERT_EQ(bits(quietFloor(x, y, footprint)), bits(referenceFloor(x, y, footprint)));
            }
        }
    }
}

TEST(Materials, NeverBrighterThanTheBoundsThatLetTheDarkBeSkipped) {
    // A light below 1 / brightest makes every byte of that material 0, so the
    // renderer does not work it out there; these bounds must hold everywhere.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> place(-200.0f, 200.0f);
    std::uniform_real_distribution<float> footprint(0.0f, 0.4f);
    float brightestWall = 0.0f;
    float brightestGround = 0.0f;
    for (int n = 0; n < 200000; ++n) {
        const float x = place(random);
        const float y = place(random);
        const float f = n % 4 == 0 ? 0.0f : footprint(random);
        brightestWall = std::max(brightestWall, 255.0f * foundationStone(x, y, f));
        brightestGround = std::max(brightestGround, 255.0f * quietFloor(x, y, f));
    }
    EXPECT_LT(brightestWall, brightestStone);
    EXPECT_LT(brightestGround, brightestFloor);
    EXPECT_GT(brightestWall, brightestStone - 5.0f);  // the bound is close, not loose
    EXPECT_GT(brightestGround, brightestFloor - 5.0f);
}

// Runs of rows through both paths of foundationStoneRows and quietFloorRows.
class MaterialRows : public ::testing::Test {
protected:
    void TearDown() override { materialPath = saved; }

    static std::vector<float> stoneRows(MaterialPath path, float x, const std::vector<float>& y, float footprint) {
        materialPath = path;
        std::vector<float> out(y.size(), -1.0f);
        foundationStoneRows(x, y.data(), footprint, out.data(), static_cast<int>(y.size()));
        return out;
    }
    static std::vector<float> floorRows(MaterialPath path, const std::vector<float>& x, const std::vector<float>& y,
                                        const std::vector<float>& footprint) {
        materialPath = path;
        std::vector<float> out(x.size(), -1.0f);
        quietFloorRows(x.data(), y.data(), footprint.data(), out.data(), static_cast<int>(x.size()));
        return out;
    }

    MaterialPath saved = materialPath;
};

TEST_F(MaterialRows, TheScalarPathGivesThePlainValueOfEveryRow) {
    const std::vector<float> y = {-2.0f, -0.3f, 0.0f, 0.7f, 1.9f, 3.3f, 5.99f, 6.0f, 11.1f};
    const std::vector<float> x = {0.5f, -4.25f, 12.0f, 3.3f, 0.0f, 7.7f, 1.0e6f, -9.5f, 2.2f};
    const std::vector<float> footprint = {0.0f, 0.01f, 0.05f, 0.09f, 0.2f, 0.6f, 0.02f, 0.0f, 0.1f};
    const std::vector<float> stone = stoneRows(MaterialPath::scalar, 3.71f, y, 0.02f);
    const std::vector<float> ground = floorRows(MaterialPath::scalar, x, y, footprint);
    for (std::size_t r = 0; r < y.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(bits(stone[r]), bits(foundationStone(3.71f, y[r], 0.02f)));
        EXPECT_EQ(bits(ground[r]), bits(quietFloor(x[r], y[r], footprint[r])));
    }
}

TEST_F(MaterialRows, TheVectorPathGivesTheScalarPathsBits) {
    if (!vectorMaterialsAvailable()) GTEST_SKIP() << "no vector unit for the materials on this processor";
    // Runs shorter than, equal to and longer than one group of eight, on both
    // sides of zero, near and far, at footprints with and without detail, and
    // coordinates beyond the 32-bit range of the hash.
    const int counts[] = {1, 7, 8, 9, 16, 23, 320};
    const float columns[] = {-3.37f, -0.0f, 0.49f, 57.02f, 3.0e9f, -1.0e12f};
    const float footprints[] = {0.0f, 0.004f, 0.05f, 0.0899f, 0.09f, 0.25f, 3.0f};
    std::mt19937 random(8);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    for (const int count : counts) {
        for (const float column : columns) {
            for (const float footprint : footprints) {
                SCOPED_TRACE(::testing::Message() << count << " rows at x " << column << " footprint " << footprint);
                std::vector<float> y(static_cast<std::size_t>(count));
                std::vector<float> x(y.size());
                std::vector<float> perRow(y.size());
                for (int r = 0; r < count; ++r) {
                    const auto i = static_cast<std::size_t>(r);
                    y[i] = -1.5f + static_cast<float>(r) * 6.0f / static_cast<float>(count);
                    x[i] = column + 40.0f * spread(random);
                    perRow[i] = footprint * (1.0f + 0.5f * spread(random));
                }
                const std::vector<float> scalarStone = stoneRows(MaterialPath::scalar, column, y, footprint);
                const std::vector<float> vectorStone = stoneRows(MaterialPath::vector, column, y, footprint);
                const std::vector<float> scalarFloor = floorRows(MaterialPath::scalar, x, y, perRow);
                const std::vector<float> vectorFloor = floorRows(MaterialPath::vector, x, y, perRow);
                for (std::size_t r = 0; r < y.size(); ++r) {
                    ASSERT_EQ(bits(vectorStone[r]), bits(scalarStone[r])) << "stone row " << r << " y " << y[r];
                    ASSERT_EQ(bits(vectorFloor[r]), bits(scalarFloor[r]))
                        << "floor row " << r << " x " << x[r] << " y " << y[r];
                }
            }
        }
    }
}

TEST_F(MaterialRows, ThePlanesDistanceAndLightMatchRowsWorkedOutByHandAndAgreeOnBothPaths) {
    // Odd and even heights, runs that end inside a group of eight, a range
    // below the light's least (0.1), a narrow view and a ray far off centre.
    const struct {
        int rows;
        PlaneRows planes;
    } cases[] = {
        {1, {0.5f, 3.0f, 0.577f, 1.0f, 6.0f}},      {7, {3.5f, 3.0f, 0.577f, 0.93f, 6.0f}},
        {8, {4.0f, 1.0f, 1.0f, 1.0f, 0.05f}},       {9, {4.5f, 3.0f, 0.001f, 0.5f, 6.0f}},
        {320, {160.0f, 3.0f, 0.577f, 0.866f, 6.0f}}, {321, {160.5f, 2.5f, 1.732f, 0.2f, 40.0f}},
    };
    // Rows worked out by hand: distance = halfH x visualScale /
    // (max(|r + 0.5 - halfH|, 0.5) x tanGuard x cosCorr); light with
    // t = distance / (0.9 x max(torchRange, 0.1)) is
    // 0.65 / ((1 + 0.035 distance) x (1 + t^3)).
    const struct {
        const char* what;
        PlaneRows planes;
        int row;
        float distance;
        float light;
    } worked[] = {
        // 480 / 159.5 = 3.009404; t = 0.557297, t^3 = 0.173085;
        // 0.65 / (1.105329 x 1.173085).
        {"top row", {160.0f, 3.0f, 1.0f, 1.0f, 6.0f}, 0, 3.009404f, 0.5012935f},
        // The mirror of the top row.
        {"bottom row", {160.0f, 3.0f, 1.0f, 1.0f, 6.0f}, 319, 3.009404f, 0.5012935f},
        // 480 / 0.5 = 960; t = 177.78, t^3 = 5.61866e6; 0.65 / (34.6 x 5.61866e6).
        {"row at the horizon", {160.0f, 3.0f, 1.0f, 1.0f, 6.0f}, 160, 960.0f, 3.343526e-9f},
        // |160.5 - 160.2| = 0.3 is raised to 0.5: 480.6 / 0.5 = 961.2;
        // t = 178, t^3 = 5.639752e6; 0.65 / (34.642 x 5.639753e6).
        {"nearer the horizon than half a row", {160.2f, 3.0f, 1.0f, 1.0f, 6.0f}, 160, 961.2f, 3.326981e-9f},
        // 10.5 / (3 x 0.577 x 0.93) = 6.522428; t = 1.207857, t^3 = 1.762165;
        // 0.65 / (1.228285 x 2.762165).
        {"narrow view off centre", {3.5f, 3.0f, 0.577f, 0.93f, 6.0f}, 0, 6.522428f, 0.1915864f},
        // 4 / 3.5 = 1.142857; the range is raised to 0.1: t = 1.142857 / 0.09
        // = 12.69841, t^3 = 2047.615; 0.65 / (1.04 x 2048.615).
        {"range below its least", {4.0f, 1.0f, 1.0f, 1.0f, 0.05f}, 0, 1.142857f, 3.050842e-4f},
        // 5 / (2 x 0.5) = 5; t = 0.925926, t^3 = 0.793832; 0.65 / (1.175 x 1.793832).
        {"wide view", {2.5f, 2.0f, 0.5f, 1.0f, 6.0f}, 0, 5.0f, 0.3083853f},
        // |2.5 - 2.5| = 0 is raised to 0.5: 5 / 0.25 = 20; t = 3.703704,
        // t^3 = 50.80526; 0.65 / (1.7 x 51.80526).
        {"row through the centre", {2.5f, 2.0f, 0.5f, 1.0f, 6.0f}, 2, 20.0f, 7.380581e-3f},
    };
    for (const MaterialPath path : {MaterialPath::scalar, MaterialPath::vector}) {
        if (path == MaterialPath::vector && !vectorMaterialsAvailable()) continue;
        materialPath = path;
        for (const auto& test : worked) {
            SCOPED_TRACE(::testing::Message() << test.what << (path == MaterialPath::vector ? ", vector" : ", scalar"));
            std::vector<float> distance(static_cast<std::size_t>(test.row) + 1, -1.0f);
            std::vector<float> light(distance.size(), -1.0f);
            planeRows(test.planes, distance.data(), light.data(), test.row, test.row + 1);
            EXPECT_NEAR(distance[test.row], test.distance, 2e-6f * test.distance);
            EXPECT_NEAR(light[test.row], test.light, 1e-5f * test.light);
        }
    }

    for (const auto& test : cases) {
        // The whole column, and the rows from a third of the way down only.
        for (const int first : {0, test.rows / 3}) {
            SCOPED_TRACE(::testing::Message() << test.rows << " rows from " << first << ", half height "
                                              << test.planes.halfH);
            const auto rows = static_cast<std::size_t>(test.rows);
            std::vector<float> scalarDistance(rows + 1, -1.0f);
            std::vector<float> scalarLight(rows + 1, -1.0f);
            materialPath = MaterialPath::scalar;
            planeRows(test.planes, scalarDistance.data(), scalarLight.data(), first, test.rows);
            for (std::size_t r = 0; r < rows; ++r) {
                if (r < static_cast<std::size_t>(first)) {
                    ASSERT_EQ(scalarDistance[r], -1.0f) << "row " << r << " before the run";
                    ASSERT_EQ(scalarLight[r], -1.0f) << "row " << r << " before the run";
                    continue;
                }
                // Each case's horizon is at the middle of its rows: a row and
                // its mirror lie as far from it and see the same distance.
                const std::size_t mirror = rows - 1 - r;
                ASSERT_GT(scalarDistance[r], 0.0f) << "row " << r;
                if (mirror >= static_cast<std::size_t>(first)) {
                    ASSERT_EQ(bits(scalarDistance[r]), bits(scalarDistance[mirror])) << "row " << r;
                }
                ASSERT_EQ(bits(scalarLight[r]), bits(basementLight(scalarDistance[r], test.planes.torchRange)))
                    << "row " << r;
            }
            EXPECT_EQ(scalarLight[rows], -1.0f);  // nothing past the run
            if (!vectorMaterialsAvailable()) continue;
            std::vector<float> vectorDistance(rows + 1, -1.0f);
            std::vector<float> vectorLight(rows + 1, -1.0f);
            materialPath = MaterialPath::vector;
            planeRows(test.planes, vectorDistance.data(), vectorLight.data(), first, test.rows);
            for (std::size_t r = 0; r <= rows; ++r) {
                ASSERT_EQ(bits(vectorDistance[r]), bits(scalarDistance[r])) << "row " << r;
                ASSERT_EQ(bits(vectorLight[r]), bits(scalarLight[r])) << "row " << r;
            }
        }
    }
}

TEST_F(MaterialRows, TheScreenFalloffMatchesRowsWorkedOutByHandAndAgreesOnBothPaths) {
    // Columns at the centre, at the edge and beyond the radius (weight 0),
    // the falloff off and strong, runs that end inside a group of eight.
    const struct {
        float dx;
        float halfH;
        float maxRadius;
        float falloffMul;
        int rows;
    } cases[] = {{0.0f, 160.0f, 357.8f, 0.85f, 320}, {-320.0f, 160.0f, 357.8f, 0.85f, 320},
                 {319.0f, 160.5f, 358.0f, 2.5f, 321},  {5.0f, 3.5f, 6.1f, 0.0f, 7},
                 {-2.0f, 0.5f, 2.06f, 1.0f, 1},       {40.0f, 4.5f, 10.0f, 0.3f, 9}};
    // Rows worked out by hand: with dy = r + 0.5 - halfH the falloff is
    // max(0, 1 - sqrt(dx^2 + dy^2) / maxRadius x falloffMul).
    const struct {
        const char* what;
        float dx, halfH, maxRadius, falloffMul;
        int row;
        float expected;
    } worked[] = {
        // 1 - 159.5 / 357.8 x 0.85 = 1 - 0.378913.
        {"centre column, top row", 0.0f, 160.0f, 357.8f, 0.85f, 0, 0.6210872f},
        // 1 - 0.5 / 357.8 x 0.85 = 1 - 0.001188.
        {"centre column, middle row", 0.0f, 160.0f, 357.8f, 0.85f, 160, 0.9988122f},
        // sqrt(320^2 + 159.5^2) = sqrt(127840.25) = 357.5475; 1 - 0.849400.
        {"left edge, top row", -320.0f, 160.0f, 357.8f, 0.85f, 0, 0.1505997f},
        // sqrt(319^2 + 160^2) = 356.8767; 1 - 2.492156 is below 0.
        {"beyond the radius", 319.0f, 160.5f, 358.0f, 2.5f, 0, 0.0f},
        // dy = -4 and 4: sqrt(3^2 + 4^2) = 5; 1 - 5 / 10.
        {"3-4-5 above", 3.0f, 4.5f, 10.0f, 1.0f, 0, 0.5f},
        {"3-4-5 below", 3.0f, 4.5f, 10.0f, 1.0f, 8, 0.5f},
        {"falloff off", 5.0f, 3.5f, 6.1f, 0.0f, 0, 1.0f},
    };
    for (const MaterialPath path : {MaterialPath::scalar, MaterialPath::vector}) {
        if (path == MaterialPath::vector && !vectorMaterialsAvailable()) continue;
        materialPath = path;
        for (const auto& test : worked) {
            SCOPED_TRACE(::testing::Message() << test.what << (path == MaterialPath::vector ? ", vector" : ", scalar"));
            std::vector<float> out(static_cast<std::size_t>(test.row) + 1, -1.0f);
            falloffRows(test.dx, test.halfH, test.maxRadius, test.falloffMul, out.data(), test.row + 1);
            EXPECT_NEAR(out[test.row], test.expected, 1e-6f);
        }
    }

    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << "dx " << test.dx << ", " << test.rows << " rows");
        const auto rows = static_cast<std::size_t>(test.rows);
        std::vector<float> scalar(rows + 1, -1.0f);
        materialPath = MaterialPath::scalar;
        falloffRows(test.dx, test.halfH, test.maxRadius, test.falloffMul, scalar.data(), test.rows);
        for (std::size_t r = 0; r < rows; ++r) {
            // A weight, and the same for a row and its mirror about the
            // middle row, where each case's centre lies.
            ASSERT_GE(scalar[r], 0.0f) << "row " << r;
            ASSERT_LE(scalar[r], 1.0f) << "row " << r;
            ASSERT_EQ(bits(scalar[r]), bits(scalar[rows - 1 - r])) << "row " << r;
        }
        EXPECT_EQ(scalar[rows], -1.0f);
        if (!vectorMaterialsAvailable()) continue;
        std::vector<float> vector(rows + 1, -1.0f);
        materialPath = MaterialPath::vector;
        falloffRows(test.dx, test.halfH, test.maxRadius, test.falloffMul, vector.data(), test.rows);
        for (std::size_t r = 0; r <= rows; ++r) ASSERT_EQ(bits(vector[r]), bits(scalar[r])) << "row " << r;
    }
}

TEST_F(MaterialRows, TheVectorPathWritesOnlyTheRowsAskedFor) {
    if (!vectorMaterialsAvailable()) GTEST_SKIP() << "no vector unit for the materials on this processor";
    materialPath = MaterialPath::vector;
    std::vector<float> y(20, 0.25f);
    std::vector<float> out(20, -7.0f);
    foundationStoneRows(1.5f, y.data(), 0.01f, out.data(), 11);
    quietFloorRows(y.data(), y.data(), y.data(), out.data() + 12, 3);
    for (std::size_t r = 0; r < 20; ++r) {
        SCOPED_TRACE(r);
        if (r < 11 || (r >= 12 && r < 15)) {
            EXPECT_NE(out[r], -7.0f);
        } else {
            EXPECT_EQ(out[r], -7.0f);
        }
    }
    foundationStoneRows(1.5f, y.data(), 0.01f, out.data(), 0);  // nothing to do
    EXPECT_EQ(out[0], foundationStone(1.5f, 0.25f, 0.01f));
}

}  // namespace
}  // namespace tavrin
