#include "dungeon/cast_ray.h"

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "dungeon_test_support.h"

namespace tavrin {
namespace {

TEST(CastRay, ExamplesThroughTheMaze) {
    struct Case {
        const char* what;
        float px, py, dx, dy;
        bool hitWall;
        float distance;
        int side;
        int cellX, cellY;
        float wallX;
    };
    const Case cases[] = {
        {"east along the top corridor", 1.5f, 1.5f, 1, 0, true, 2.5f, 3, 4, 1, 0.5f},
        {"west into the outer wall", 3.5f, 1.5f, -1, 0, true, 2.5f, 1, 0, 1, 0.5f},
        {"north into the top row", 2.5f, 2.5f, 0, -1, true, 1.5f, 2, 2, 0, 0.5f},
        {"south down the west corridor", 2.25f, 1.5f, 0, 1, true, 106.5f, 0, 2, 108, 0.25f},
        {"north up the start corridor", 29.5f, 107.5f, 0, -1, true, 98.5f, 2, 29, 8, 0.5f},
        {"out through the bottom gap", 29.5f, 107.5f, 0, 1, false, 1.5f, -1, 29, 109, 0.0f},
        {"from inside a wall cell", 0.5f, 5.5f, 1, 0, true, 3.5f, 3, 4, 5, 0.5f},
    };
    for (const Case& c : cases) {
        const RayHit hit = castRay(basementMap, c.px, c.py, c.dx, c.dy);
        EXPECT_EQ(hit.hitWall, c.hitWall) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.what;
        if (c.hitWall) {
            EXPECT_EQ(hit.cardinalSide, c.side) << c.what;
        }
        EXPECT_EQ(hit.cell.x, c.cellX) << c.what;
        EXPECT_EQ(hit.cell.y, c.cellY) << c.what;
        EXPECT_NEAR(hit.wallX, c.wallX, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(hit.cosCorr, 1.0f) << c.what;
    }
}

TEST(CastRay, TiesStepAlongYFirst) {
    // Walls right of and below the start cell: the exact diagonal meets both
    // boundaries at once and must take the one below.
    BasementGrid grid{};
    grid[10][11] = 1;
    grid[11][10] = 1;
    const float d = std::sqrt(0.5f);
    const RayHit hit = castRay(grid, 10.5f, 10.5f, d, d);
    ASSERT_TRUE(hit.hitWall);
    EXPECT_EQ(hit.cell.x, 10);
    EXPECT_EQ(hit.cell.y, 11);
    EXPECT_EQ(hit.cardinalSide, 0);
}

TEST(CastRay, StartMarkersAreOpen) {
    BasementGrid grid{};
    grid[5][12] = 0xF2;
    grid[5][14] = 0xF4;
    const RayHit hit = castRay(grid, 10.5f, 5.5f, 1, 0);
    ASSERT_TRUE(hit.hitWall);
    EXPECT_EQ(hit.cell.x, 14);
}

TEST(CastRay, AZeroComponentNeverDividesByZeroAndStaysOnItsAxis) {
    const RayHit up = castRay(basementMap, 29.5f, 107.5f, 0.0f, -1.0f);
    EXPECT_EQ(up.cell.x, 29);
    EXPECT_TRUE(std::isfinite(up.distance));
    const RayHit across = castRay(basementMap, 29.5f, 107.5f, -1.0f, 0.0f);
    EXPECT_EQ(across.cell.y, 107);
    EXPECT_TRUE(across.hitWall);
    EXPECT_EQ(across.cell.x, 16);
    EXPECT_NEAR(across.distance, 12.5f, 1e-4f);
    const RayHit nowhere = castRay(basementMap, 29.5f, 107.5f, 0.0f, 0.0f);  // no direction at all
    EXPECT_TRUE(std::isfinite(nowhere.distance));
}

TEST(CastRay, StartsFarOutsideTheGridLeaveAtOnce) {
    for (float x : {-1e9f, 1e9f, std::nanf("")}) {
        const RayHit hit = castRay(basementMap, x, 50.0f, 1.0f, 0.0f);
        EXPECT_FALSE(hit.hitWall) << x;
        EXPECT_EQ(hit.distance, 0.0f) << x;
    }
    const RayHit left = castRay(basementMap, -3.5f, 50.5f, -1.0f, 0.0f);
    EXPECT_FALSE(left.hitWall);
}

bool wallAt(int x, int y) { return x >= 0 && y >= 0 && x < 59 && y < 109 && isSolidWallTile(basementMap[y][x]); }

// Every hit lies on the reported face of a wall cell, where wallX says, and
// the ray crosses no wall cell before it; every miss leaves the grid there.
TEST(CastRay, RandomRaysStopAtTheFirstWallOnTheReportedFace) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        int cx = 0;
        int cy = 0;
        do {
            cx = static_cast<int>(random() % 59);
            cy = static_cast<int>(random() % 109);
        } while (isSolidCell(basementMap, cx, cy));
        const float px = static_cast<float>(cx) + 0.05f + 0.9f * unit(random);
        const float py = static_cast<float>(cy) + 0.05f + 0.9f * unit(random);
        const float angle = 6.2831855f * unit(random);
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        const RayHit hit = castRay(basementMap, px, py, dx, dy);
        const float hx = px + hit.distance * dx;
        const float hy = py + hit.distance * dy;
        const std::string label = std::to_string(px) + ", " + std::to_string(py) + " angle " + std::to_string(angle);
        if (hit.hitWall) {
            ++hits;
            ASSERT_TRUE(wallAt(hit.cell.x, hit.cell.y)) << label;
            const float tolerance = 2e-3f;
            switch (hit.cardinalSide) {
                case 0: EXPECT_NEAR(hy, static_cast<float>(hit.cell.y), tolerance) << label; break;
                case 1: EXPECT_NEAR(hx, static_cast<float>(hit.cell.x + 1), tolerance) << label; break;
                case 2: EXPECT_NEAR(hy, static_cast<float>(hit.cell.y + 1), tolerance) << label; break;
                case 3: EXPECT_NEAR(hx, static_cast<float>(hit.cell.x), tolerance) << label; break;
                default: FAIL() << label;
            }
            const float along = hit.cardinalSide % 2 == 1 ? hy : hx;
            EXPECT_NEAR(hit.wallX, along - std::floor(along), tolerance) << label;
        } else {
            EXPECT_FALSE(hit.cell.x >= 0 && hit.cell.y >= 0 && hit.cell.x < 59 && hit.cell.y < 109) << label;
        }
        // No wall between the start and the hit.
        for (float t = 0.0f; t < hit.distance - 0.01f; t += 0.01f) {
            const int sx = static_cast<int>(std::floor(px + t * dx));
            const int sy = static_cast<int>(std::floor(py + t * dy));
            ASSERT_FALSE(wallAt(sx, sy)) << label << " crosses a wall at t " << t;
        }
    }
    EXPECT_GT(hits, 2900) << "only the bottom gap lets rays out";
}

TEST(RayPassesBeyond, AgreesWithTheWholeWalkForRandomRaysAndLimits) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int beyond = 0;
    int short_ = 0;
    for (int i = 0; i < 20000; ++i) {
        const float px = unit(random) * basementMapWidth;
        const float py = unit(random) * basementMapHeight;
        const float angle = unit(random) * 6.2831855f;
        const float dx = i % 97 == 0 ? 0.0f : std::cos(angle);
        const float dy = i % 89 == 0 ? 0.0f : std::sin(angle);
        const RayHit hit = castRay(basementMap, px, py, dx, dy);
        // Limits around the reported distance, down to the neighbouring
        // floats, and far on either side.
        const float limits[] = {hit.distance,
                                std::nextafter(hit.distance, 0.0f),
                                std::nextafter(hit.distance, 1e9f),
                                hit.distance * 0.5f,
                                hit.distance + 3.0f,
                                unit(random) * 30.0f,
                                0.0f,
                                -1.0f};
        for (const float limit : limits) {
            const bool expected = hit.distance > limit;
            ASSERT_EQ(rayPassesBeyond(basementMap, px, py, dx, dy, limit), expected)
                << "from (" << px << ", " << py << ") along (" << dx << ", " << dy << ") limit " << limit
                << ", castRay distance " << hit.distance;
            (expected ? beyond : short_) += 1;
        }
    }
    EXPECT_GT(beyond, 10000);
    EXPECT_GT(short_, 10000);
}

TEST(RayPassesBeyond, StartsOutsideAndRaysThatLeaveTheGrid) {
    EXPECT_FALSE(rayPassesBeyond(basementMap, 2e6f, 5.0f, 1.0f, 0.0f, 0.0f));  // castRay: distance 0
    EXPECT_TRUE(rayPassesBeyond(basementMap, 2e6f, 5.0f, 1.0f, 0.0f, -0.5f));
    // Out through the bottom gap at distance 1.5.
    EXPECT_TRUE(rayPassesBeyond(basementMap, 29.5f, 107.5f, 0.0f, 1.0f, 1.4f));
    EXPECT_FALSE(rayPassesBeyond(basementMap, 29.5f, 107.5f, 0.0f, 1.0f, 1.5f));
}

TEST(CastRay, ManyThreadsCastTheSameRaysAsOne) {
    std::vector<RayHit> expected(512);
    auto ray = [](int i) {
        const float angle = 6.2831855f * static_cast<float>(i) / 512.0f;
        return castRay(basementMap, 29.5f, 107.5f, std::cos(angle), std::sin(angle));
    };
    for (int i = 0; i < 512; ++i) expected[i] = ray(i);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 512; ++i) {
                const RayHit hit = ray(i);
                if (hit.distance != expected[i].distance || hit.cell.x != expected[i].cell.x) ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0);
}

}  // namespace
}  // namespace tavrin
