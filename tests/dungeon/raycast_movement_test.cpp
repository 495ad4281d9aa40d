#include "dungeon/raycast_movement.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonClock;
using testing::DungeonTest;

constexpr float pi = 3.1415927f;
const BasementGrid openGrid{};  // all floor: only the outside of the grid is solid

class RaycastMovement : public DungeonTest {
protected:
    void SetUp() override {
        DungeonTest::SetUp();
        RaycastState& state = engineState.raycast;
        state.active = true;
        state.map = &openGrid;
        state.player = {20.5f, 50.5f, 0.0f, pi / 2};
        step();  // the first tick ever starts the clock
        engineState.redraw = false;
    }

    // One tick after `seconds` with the given keys held.
    static void tick(double seconds, std::initializer_list<int> keys = {}) {
        for (int key : keys) raycastKeyDown(runtime().raycastKeys, static_cast<std::uint64_t>(key));
        DungeonClock::advance(seconds);
        step();
        for (int key : keys) raycastKeyUp(runtime().raycastKeys, static_cast<std::uint64_t>(key));
    }

    static float moved(float x0, float y0) {
        const RaycastPlayer& p = engineState.raycast.player;
        return std::hypot(p.x - x0, p.y - y0);
    }
};

TEST_F(RaycastMovement, FirstTickEverMovesNothing) {
    runtime().raycastMovementClock = RaycastMovementClock{};
    raycastKeyDown(runtime().raycastKeys, 'W');
    step();
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 20.5f);
    EXPECT_FALSE(engineState.redraw);
}

TEST_F(RaycastMovement, WalksTwelveCellsASecondAndRunsTwentyFour) {
    tick(0.05, {'W'});
    EXPECT_NEAR(engineState.raycast.player.x, 21.1f, 1e-4f);
    EXPECT_NEAR(engineState.raycast.player.y, 50.5f, 1e-4f);
    EXPECT_TRUE(engineState.redraw);
    tick(0.05, {'W', 0x10});
    EXPECT_NEAR(engineState.raycast.player.x, 22.3f, 1e-4f);
}

TEST_F(RaycastMovement, ALongTickMovesNoFartherThanATenthOfASecond) {
    tick(0.5, {'W'});
    EXPECT_NEAR(engineState.raycast.player.x, 21.7f, 1e-4f);
    tick(0.1, {'W'});
    EXPECT_NEAR(engineState.raycast.player.x, 22.9f, 1e-4f);
}

TEST_F(RaycastMovement, KeysMoveAlongTheViewAndSideways) {
    struct Case {
        float angle;
        std::initializer_list<int> keys;
        float dx;
        float dy;
    };
    // 0.1 s at 12 cells per second: 1.2 cells.
    const Case cases[] = {
        {0.0f, {'W'}, 1.2f, 0.0f},          {0.0f, {0x26}, 1.2f, 0.0f},          {0.0f, {'S'}, -1.2f, 0.0f},
        {0.0f, {0x28}, -1.2f, 0.0f},        {0.0f, {'D'}, 0.0f, 1.2f},           {0.0f, {0x27}, 0.0f, 1.2f},
        {0.0f, {'A'}, 0.0f, -1.2f},         {0.0f, {0x25}, 0.0f, -1.2f},         {1.5f * pi, {'W'}, 0.0f, -1.2f},
        {1.5f * pi, {'D'}, 1.2f, 0.0f},     {1.5f * pi, {'A'}, -1.2f, 0.0f},     {pi / 2, {'W'}, 0.0f, 1.2f},
    };
    for (const Case& c : cases) {
        engineState.raycast.player = {20.5f, 50.5f, c.angle, pi / 2};
        tick(0.1, c.keys);
        EXPECT_NEAR(engineState.raycast.player.x - 20.5f, c.dx, 1e-4f) << c.angle << " " << *c.keys.begin();
        EXPECT_NEAR(engineState.raycast.player.y - 50.5f, c.dy, 1e-4f) << c.angle << " " << *c.keys.begin();
    }
}

TEST_F(RaycastMovement, DiagonalIsNoFasterThanStraight) {
    engineState.raycast.player.angle = 0.3f;
    tick(0.1, {'W', 'D'});
    EXPECT_NEAR(moved(20.5f, 50.5f), 1.2f, 1e-4f);
    engineState.raycast.player = {20.5f, 50.5f, 0.3f, pi / 2};
    tick(0.1, {'W', 'A', 0x10});
    EXPECT_NEAR(moved(20.5f, 50.5f), 2.4f, 1e-4f);
}

TEST_F(RaycastMovement, OpposingKeysMoveNothingAndRequestNoRedraw) {
    tick(0.1, {'W', 'S'});
    tick(0.1, {'A', 'D'});
    tick(0.1);
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 20.5f);
    EXPECT_FLOAT_EQ(engineState.raycast.player.y, 50.5f);
    EXPECT_FALSE(engineState.redraw);
}

TEST_F(RaycastMovement, NothingMovesOutsideTheDungeonOrWithoutAMaze) {
    raycastKeyDown(runtime().raycastKeys, 'W');
    engineState.raycast.active = false;
    DungeonClock::advance(0.1);
    step();
    engineState.raycast.active = true;
    engineState.raycast.map = nullptr;
    DungeonClock::advance(0.1);
    step();
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 20.5f);
    EXPECT_FALSE(engineState.redraw);
}

TEST_F(RaycastMovement, FirstTickAfterAPauseSeesTheWholePauseClamped) {
    tick(0.05, {'W'});
    engineState.raycast.active = false;
    DungeonClock::advance(3.0);
    step();  // does not read the clock
    engineState.raycast.active = true;
    raycastKeyDown(runtime().raycastKeys, 'W');
    step();  // 3 s later, cut to 0.1 s
    EXPECT_NEAR(engineState.raycast.player.x, 20.5f + 0.6f + 1.2f, 1e-4f);
}

TEST_F(RaycastMovement, VirtualKeysOfTwoHundredFiftySixAndAboveChangeNothing) {
    raycastKeyDown(runtime().raycastKeys, 256);
    raycastKeyDown(runtime().raycastKeys, 0x10000000057ull);
    EXPECT_EQ(std::count(runtime().raycastKeys.begin(), runtime().raycastKeys.end(), true), 0);
    raycastKeyDown(runtime().raycastKeys, 255);
    EXPECT_TRUE(runtime().raycastKeys[255]);
    raycastKeyUp(runtime().raycastKeys, 255 + 256);
    EXPECT_TRUE(runtime().raycastKeys[255]);
    raycastKeyUp(runtime().raycastKeys, 255);
    EXPECT_FALSE(runtime().raycastKeys[255]);
    raycastKeyDown(runtime().raycastKeys, 'W');
    raycastKeyDown(runtime().raycastKeys, 0x10);
    clearRaycastKeys(runtime().raycastKeys);
    EXPECT_EQ(std::count(runtime().raycastKeys.begin(), runtime().raycastKeys.end(), true), 0);
}

TEST_F(RaycastMovement, WalkingDiagonallyIntoAWallSlidesAlongIt) {
    static const BasementGrid walled = testing::gridFromRows({std::string(59, 'X')}, 40);
    engineState.raycast.map = &walled;
    engineState.raycast.player = {20.5f, 41.5f, 1.75f * pi, pi / 2};  // north-east
    tick(0.1, {'W'});
    const RaycastPlayer& p = engineState.raycast.player;
    EXPECT_NEAR(p.x, 20.5f + 1.2f * std::cos(0.25f * pi), 1e-4f) << "x moves the whole way";
    EXPECT_GE(p.y, 41.3f);
    EXPECT_LT(p.y, 41.45f) << "y stops within one sub-step of the clearance";
    EXPECT_TRUE(engineState.redraw);
}

TEST_F(RaycastMovement, StrafingRightFromTheStartStopsShortOfTheWallAtThirtyOne) {
    engineState.raycast.map = &basementMap;
    findPlayerStart(basementMap, engineState.raycast.player);
    for (int i = 0; i < 10; ++i) tick(0.1, {'D'});
    const RaycastPlayer& p = engineState.raycast.player;
    EXPECT_GT(p.x, 30.55f);
    EXPECT_LE(p.x, 30.7f);
    EXPECT_FLOAT_EQ(p.y, 107.5f);
}

TEST_F(RaycastMovement, TheGapInTheBottomRowCannotBeWalkedOutOf) {
    engineState.raycast.map = &basementMap;
    engineState.raycast.player = {29.5f, 107.5f, pi / 2, pi / 2};  // facing south
    for (int i = 0; i < 20; ++i) tick(0.1, {'W', 0x10});
    EXPECT_LE(engineState.raycast.player.y, 108.7f + 1e-5f);
    EXPECT_GT(engineState.raycast.player.y, 108.5f);
}

// The distance from the point to the nearest solid cell (the outside counts),
// searched independently of the collision test.
float clearance(const BasementGrid& grid, float px, float py) {
    float best = 10.0f;
    for (int cy = static_cast<int>(std::floor(py)) - 2; cy <= static_cast<int>(std::floor(py)) + 2; ++cy) {
        for (int cx = static_cast<int>(std::floor(px)) - 2; cx <= static_cast<int>(std::floor(px)) + 2; ++cx) {
            const bool solid = cx < 0 || cy < 0 || cx >= 59 || cy >= 109 || grid[cy][cx] == 1;
            if (!solid) continue;
            const float dx = std::max({static_cast<float>(cx) - px, 0.0f, px - static_cast<float>(cx + 1)});
            const float dy = std::max({static_cast<float>(cy) - py, 0.0f, py - static_cast<float>(cy + 1)});
            best = std::min(best, std::hypot(dx, dy));
        }
    }
    return best;
}

TEST_F(RaycastMovement, RandomWalksNeverComeCloserThanTheRadiusToAWall) {
    engineState.raycast.map = &basementMap;
    findPlayerStart(basementMap, engineState.raycast.player);
    std::mt19937 random(21);
    const int keySets[][2] = {{'W', 0}, {'S', 0}, {'A', 0}, {'D', 0}, {'W', 'D'}, {'W', 'A'}, {'S', 'D'}};
    float closest = 1.0f;
    for (int i = 0; i < 4000; ++i) {
        engineState.raycast.player.angle = std::uniform_real_distribution<float>(0.0f, 2 * pi)(random);
        const auto& keys = keySets[random() % 7];
        raycastKeyDown(runtime().raycastKeys, static_cast<std::uint64_t>(keys[0]));
        if (keys[1] != 0) raycastKeyDown(runtime().raycastKeys, static_cast<std::uint64_t>(keys[1]));
        if (random() % 2 == 0) raycastKeyDown(runtime().raycastKeys, 0x10);
        DungeonClock::advance(std::uniform_real_distribution<double>(0.001, 0.2)(random));
        step();
        clearRaycastKeys(runtime().raycastKeys);
        const RaycastPlayer& p = engineState.raycast.player;
        closest = std::min(closest, clearance(basementMap, p.x, p.y));
        ASSERT_GE(clearance(basementMap, p.x, p.y), 0.3f - 1e-5f) << "step " << i << " at " << p.x << ", " << p.y;
    }
    EXPECT_LT(closest, 0.45f) << "the walk should have pressed against walls";
}

TEST(CollidesWithWall, TheCircleOfRadiusPointThreeAgainstCellsAndTheOutside) {
    const BasementGrid grid = testing::gridFromRows({"X"}, 10, 10);  // one wall cell at (10, 10)
    struct Case {
        float x;
        float y;
        bool collides;
    };
    const Case cases[] = {
        {9.69f, 10.5f, false}, {9.71f, 10.5f, true}, {11.29f, 10.5f, true}, {11.31f, 10.5f, false},
        {10.5f, 9.69f, false}, {10.5f, 9.71f, true}, {9.8f, 9.8f, true},    {9.78f, 9.78f, false},
        {10.5f, 10.5f, true},  {0.29f, 50.0f, true},  {0.31f, 50.0f, false}, {58.71f, 50.0f, true},
        {30.0f, 108.69f, false}, {30.0f, 108.71f, true}, {-5.0f, 50.0f, true}, {1e30f, 50.0f, true},
        {std::nanf(""), 50.0f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(collidesWithWall(grid, c.x, c.y), c.collides) << c.x << ", " << c.y;
}

TEST(CollidesWithWall, StartMarkersAreOpen) {
    BasementGrid grid{};
    grid[10][10] = 0xF3;
    EXPECT_FALSE(collidesWithWall(grid, 10.5f, 10.5f));
    grid[10][10] = 0xF4;
    EXPECT_TRUE(collidesWithWall(grid, 10.5f, 10.5f));
}

}  // namespace
}  // namespace tavrin
