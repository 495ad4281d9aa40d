#include "dungeon/ghost_geometry.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dungeon/basement_map.h"
#include "dungeon_test_support.h"

namespace tavrin {
namespace {

using testing::gridFromRows;

// A grid that is all wall except the listed open cells.
BasementGrid openCells(const std::vector<std::pair<int, int>>& cells) {
    BasementGrid grid{};
    for (auto& row : grid) row.fill(1);
    for (const auto& [x, y] : cells) grid[y][x] = 0;
    return grid;
}

std::vector<std::pair<int, int>> rowRun(int y, int fromX, int toX) {
    std::vector<std::pair<int, int>> cells;
    for (int x = std::min(fromX, toX); x <= std::max(fromX, toX); ++x) cells.emplace_back(x, y);
    return cells;
}

std::vector<std::pair<int, int>> columnRun(int x, int fromY, int toY) {
    std::vector<std::pair<int, int>> cells;
    for (int y = std::min(fromY, toY); y <= std::max(fromY, toY); ++y) cells.emplace_back(x, y);
    return cells;
}

std::vector<std::pair<int, int>> join(std::initializer_list<std::vector<std::pair<int, int>>> parts) {
    std::vector<std::pair<int, int>> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr float facingEast = 0.0f;
constexpr float facingNorth = -std::numbers::pi_v<float> / 2;

TEST(GhostGeometry, WalkableCellsAreFloorAndStartMarkersInsideTheGrid) {
    BasementGrid grid{};
    grid[5][5] = 1;
    grid[5][6] = 0xF0;
    grid[5][7] = 0xF3;
    grid[5][8] = 0xF4;
    EXPECT_TRUE(isWalkableCell(grid, 4, 5));
    EXPECT_FALSE(isWalkableCell(grid, 5, 5));
    EXPECT_TRUE(isWalkableCell(grid, 6, 5));
    EXPECT_TRUE(isWalkableCell(grid, 7, 5));
    EXPECT_FALSE(isWalkableCell(grid, 8, 5));
    EXPECT_FALSE(isWalkableCell(grid, -1, 0));
    EXPECT_FALSE(isWalkableCell(grid, 0, -1));
    EXPECT_FALSE(isWalkableCell(grid, 59, 0));
    EXPECT_FALSE(isWalkableCell(grid, 0, 109));
    EXPECT_TRUE(isWalkableCell(grid, 58, 108));
}

TEST(GhostGeometry, ACircleTouchingAWallIsBlocked) {
    const BasementGrid grid = gridFromRows({"...", ".X.", "..."}, 10, 10);  // wall cell (11, 11)
    EXPECT_FALSE(isCircleClear(grid, {10.75f, 11.5f}, 0.25f)) << "exactly touching the wall's west face";
    EXPECT_TRUE(isCircleClear(grid, {10.74f, 11.5f}, 0.25f));
    // Corners: distance to the corner (11, 11).
    EXPECT_TRUE(isCircleClear(grid, {10.8f, 10.8f}, 0.28f));
    EXPECT_FALSE(isCircleClear(grid, {10.8f, 10.8f}, 0.29f));
    // The outside of the grid is wall.
    EXPECT_FALSE(isCircleClear(grid, {0.2f, 5.5f}, 0.22f));
    EXPECT_TRUE(isCircleClear(grid, {0.3f, 5.5f}, 0.22f));
}

TEST(GhostGeometry, PlayerAndGhostOnEitherSideOfACornerDoNotTouch) {
    // Wall cell (11, 11); ghost and player 0.5 apart across its north-west
    // corner, the segment between them passing 0.014 from it (at its third
    // sample, 0.2 along).
    const BasementGrid grid = gridFromRows({"...", ".X.", "..."}, 10, 10);
    const float diagonal = std::sqrt(0.5f);
    const GhostPoint ghost{10.99f - 0.2f * diagonal, 10.99f + 0.2f * diagonal};
    const GhostPoint player{ghost.x + 0.5f * diagonal, ghost.y - 0.5f * diagonal};
    ASSERT_NEAR(std::hypot(ghost.x - player.x, ghost.y - player.y), 0.5f, 1e-5);
    ASSERT_LT(ghost.x, 11.0f);
    ASSERT_LT(player.y, 11.0f);
    EXPECT_FALSE(ghostTouchesPlayer(grid, ghost, player));
    // The same distance in the open touches; 0.56 apart does not.
    EXPECT_TRUE(ghostTouchesPlayer(grid, {30.5f, 40.5f}, {30.5f, 41.05f}));
    EXPECT_FALSE(ghostTouchesPlayer(grid, {30.5f, 40.5f}, {30.5f, 41.06f}));
}

TEST(GhostGeometry, APlayerWhoWalkedThroughTheGhostWithinOneTickIsCaught) {
    const BasementGrid grid{};
    const GhostPoint ghost{20.5f, 20.5f};
    const GhostPoint before{20.5f, 19.5f};
    const GhostPoint after{20.5f, 21.5f};
    EXPECT_FALSE(ghostTouchesPlayer(grid, ghost, before));
    EXPECT_FALSE(ghostTouchesPlayer(grid, ghost, after));
    EXPECT_TRUE(ghostSweptContact(grid, ghost, before, after));
    EXPECT_FALSE(ghostSweptContact(grid, ghost, {21.5f, 19.5f}, {21.5f, 21.5f})) << "passing a cell away";
    EXPECT_FALSE(ghostSweptContact(grid, ghost, after, after)) << "a player standing still is tested where it stands";
    EXPECT_TRUE(ghostSweptContact(grid, ghost, {20.5f, 20.9f}, {20.5f, 20.9f}));
}

TEST(GhostGeometry, TheDistanceFieldCountsStepsAroundWallsAndIsRebuiltOnlyForANewCell) {
    const BasementGrid grid = gridFromRows({
        ".....",
        ".XXX.",
        ".....",
    });
    GhostDistanceField field;
    resetDistanceField(field);
    buildDistanceField(field, grid, {0.5f, 1.5f});
    EXPECT_EQ(field.startX, 0);
    EXPECT_EQ(field.startY, 1);
    EXPECT_EQ(field.grid, &grid);
    EXPECT_EQ(field.cells[1 * 59 + 0], 0);
    EXPECT_EQ(field.cells[1 * 59 + 4], 6) << "around the wall";
    EXPECT_EQ(field.cells[1 * 59 + 2], -1) << "a wall";
    EXPECT_EQ(field.cells[0 * 59 + 5], 6) << "open floor beyond the drawn rows";

    field.cells[0] = 99;  // a build from the same cell keeps the field
    buildDistanceField(field, grid, {0.9f, 1.1f});
    EXPECT_EQ(field.cells[0], 99);
    buildDistanceField(field, grid, {1.5f, 0.5f});
    EXPECT_EQ(field.cells[0], 1);

    // A start on a wall leaves every cell unreachable.
    buildDistanceField(field, grid, {2.5f, 1.5f});
    EXPECT_EQ(field.cells[0], -1);
    EXPECT_EQ(field.cells[100], -1);
}

// Facing east from (30.5, 50.5) in a corridor that ends `length` cells behind.
std::optional<GhostPoint> spawnInCorridor(int length) {
    const BasementGrid grid = openCells(rowRun(50, 30 - length, 30));
    GhostDistanceField field;
    resetDistanceField(field);
    return chooseGhostSpawn(field, grid, {30.5f, 50.5f}, facingEast);
}

TEST(GhostSpawn, ACellSevenStepsAwayIsACandidateSixIsNot) {
    const std::optional<GhostPoint> seven = spawnInCorridor(7);
    ASSERT_TRUE(seven);
    EXPECT_FLOAT_EQ(seven->x, 23.25f) << "a quarter cell further behind the cell centre";
    EXPECT_FLOAT_EQ(seven->y, 50.5f);
    EXPECT_FALSE(spawnInCorridor(6)) << "6 steps and 6.25 units: too few steps";
}

// A winding way from (30, 50) that reaches the cells (30, 44) and (29, 44)
// behind the player 14 and 15 steps away (or 15 and 16 with a longer first leg).
std::optional<GhostPoint> spawnAtTheEndOfAWindingWay(int firstLegEnd) {
    const BasementGrid grid = openCells(join({
        rowRun(50, 30, firstLegEnd),
        columnRun(firstLegEnd, 48, 50),
        rowRun(48, 31, firstLegEnd),
        columnRun(31, 44, 48),
        rowRun(44, 29, 31),
    }));
    GhostDistanceField field;
    resetDistanceField(field);
    return chooseGhostSpawn(field, grid, {30.5f, 50.5f}, facingEast);
}

TEST(GhostSpawn, ACellFourteenStepsAwayIsACandidateFifteenIsNot) {
    const std::optional<GhostPoint> fourteen = spawnAtTheEndOfAWindingWay(34);
    ASSERT_TRUE(fourteen);
    EXPECT_FLOAT_EQ(fourteen->x, 30.25f);
    EXPECT_FLOAT_EQ(fourteen->y, 44.5f);
    EXPECT_FALSE(spawnAtTheEndOfAWindingWay(35));
}

TEST(GhostSpawn, ACandidateExactlySixUnitsAwayQualifies) {
    // Facing north from the top of a column that bends east and back, so the
    // cell straight behind is 8 steps away whatever the player's offset.
    const BasementGrid grid = openCells(join({
        columnRun(30, 44, 46),
        columnRun(31, 46, 48),
        columnRun(30, 48, 50),
    }));
    GhostDistanceField field;
    resetDistanceField(field);
    const std::optional<GhostPoint> atSix = chooseGhostSpawn(field, grid, {30.5f, 44.75f}, facingNorth);
    ASSERT_TRUE(atSix);
    EXPECT_FLOAT_EQ(atSix->x, 30.5f);
    EXPECT_FLOAT_EQ(atSix->y, 50.75f);
    resetDistanceField(field);
    EXPECT_FALSE(chooseGhostSpawn(field, grid, {30.5f, 44.76f}, facingNorth)) << "5.99 units";
}

TEST(GhostSpawn, CandidatesFartherThanTwelveUnitsAreSkipped) {
    // Facing east in a corridor 13 cells long: only the cells 7..11 back are
    // near enough; the best of them is the one nearest 8 units and 8 steps.
    const std::optional<GhostPoint> best = spawnInCorridor(13);
    ASSERT_TRUE(best);
    EXPECT_FLOAT_EQ(best->x, 22.25f);
    // A player half a cell further east: cell 18 (12.25 units) and cell 30 - 12
    // are out of reach, cell 22 is now 8.75 away.
    const BasementGrid grid = openCells(rowRun(50, 17, 30));
    GhostDistanceField field;
    resetDistanceField(field);
    const std::optional<GhostPoint> far = chooseGhostSpawn(field, grid, {30.5f, 50.5f}, facingEast);
    ASSERT_TRUE(far);
    EXPECT_GE(far->x, 30.5f - 12.0f);
}

TEST(GhostSpawn, ALoneCandidateExactlyTwelveUnitsAwayQualifies1201DoesNot) {
    // Facing north, a way runs east along the player's own row (those cells
    // lie level with the player, not behind) and turns one cell south at its
    // end: that cell, 13 steps away, is the only candidate. Its spawn point
    // is (42.5, 45.75); the player's position sets the straight length.
    const BasementGrid grid = openCells(join({rowRun(44, 30, 42), columnRun(42, 44, 45)}));
    const GhostPoint atTwelve{30.5417404f, 44.7499886f};
    const GhostPoint atTwelvePointZeroOne{30.5317039f, 44.75f};
    const auto length = [](GhostPoint player) {
        const float rx = 42.5f - player.x;
        const float ry = 45.75f - player.y;
        return std::sqrt(rx * rx + ry * ry);
    };
    ASSERT_EQ(length(atTwelve), 12.0f) << "the fixture's player stands exactly 12 units away";
    ASSERT_NEAR(length(atTwelvePointZeroOne), 12.01f, 1e-5f);

    GhostDistanceField field;
    resetDistanceField(field);
    const std::optional<GhostPoint> spawn = chooseGhostSpawn(field, grid, atTwelve, facingNorth);
    ASSERT_TRUE(spawn);
    EXPECT_FLOAT_EQ(spawn->x, 42.5f);
    EXPECT_FLOAT_EQ(spawn->y, 45.75f);
    resetDistanceField(field);
    EXPECT_FALSE(chooseGhostSpawn(field, grid, atTwelvePointZeroOne, facingNorth)) << "12.01 units";
}

TEST(GhostSpawn, EqualScoresGoToTheLowerColumnThenTheLowerRow) {
    // Facing north: two mirrored legs east and west of the player.
    {
        const BasementGrid grid = openCells(join({
            rowRun(44, 27, 33),
            columnRun(27, 44, 54),
            columnRun(33, 44, 54),
        }));
        GhostDistanceField field;
        resetDistanceField(field);
        const std::optional<GhostPoint> spawn = chooseGhostSpawn(field, grid, {30.5f, 44.75f}, facingNorth);
        ASSERT_TRUE(spawn);
        EXPECT_FLOAT_EQ(spawn->x, 27.5f) << "the lower column of the mirrored pair";
    }
    // Facing east: two mirrored legs north and south.
    {
        const BasementGrid grid = openCells(join({
            columnRun(30, 47, 53),
            rowRun(47, 20, 30),
            rowRun(53, 20, 30),
        }));
        GhostDistanceField field;
        resetDistanceField(field);
        const std::optional<GhostPoint> spawn = chooseGhostSpawn(field, grid, {30.5f, 50.5f}, facingEast);
        ASSERT_TRUE(spawn);
        EXPECT_FLOAT_EQ(spawn->y, 47.5f) << "the lower row of the mirrored pair";
    }
}

TEST(GhostStep, MovesStraightAtThePlayerWhenTheWayIsClear) {
    const BasementGrid grid{};
    GhostDistanceField field;
    resetDistanceField(field);
    const GhostPoint moved = stepGhost(field, grid, {20.5f, 30.5f}, {20.5f, 20.5f}, 0.6f);
    EXPECT_FLOAT_EQ(moved.x, 20.5f);
    EXPECT_NEAR(moved.y, 29.9f, 1e-5);
    // Never past the player.
    const GhostPoint arrived = stepGhost(field, grid, {20.5f, 20.7f}, {20.5f, 20.5f}, 0.6f);
    EXPECT_NEAR(arrived.y, 20.5f, 1e-5);
}

TEST(GhostStep, FollowsTheFieldAroundAWall) {
    // Player at the left end, ghost at the right: the wall between them makes
    // the ghost go down to the open bottom row first.
    const BasementGrid grid = openCells(join({
        rowRun(50, 20, 24),
        columnRun(24, 50, 52),
        rowRun(52, 20, 24),
    }));
    GhostDistanceField field;
    resetDistanceField(field);
    GhostPoint ghost{20.5f, 52.5f};
    const GhostPoint player{20.5f, 50.5f};
    ghost = stepGhost(field, grid, ghost, player, 0.12f);
    EXPECT_GT(ghost.x, 20.5f) << "toward the bend, away from the player";
    EXPECT_FLOAT_EQ(ghost.y, 52.5f);
    for (int i = 0; i < 200 && std::hypot(ghost.x - player.x, ghost.y - player.y) > 0.01f; ++i) {
        ghost = stepGhost(field, grid, ghost, player, 0.12f);
        ASSERT_TRUE(isCircleClear(grid, ghost, ghostClearance));
    }
    EXPECT_NEAR(ghost.x, player.x, 0.01f);
    EXPECT_NEAR(ghost.y, player.y, 0.01f);
}

TEST(GhostStep, StandsStillWithoutAWayToThePlayer) {
    // The player's cell is a wall: the field is all -1.
    BasementGrid grid{};
    grid[50][30] = 1;
    grid[51][30] = 1;
    for (int x = 0; x < 59; ++x) grid[40][x] = 1;
    GhostDistanceField field;
    resetDistanceField(field);
    const GhostPoint ghost{30.5f, 35.5f};
    const GhostPoint moved = stepGhost(field, grid, ghost, {30.5f, 50.5f}, 0.6f);
    EXPECT_FLOAT_EQ(moved.x, ghost.x);
    EXPECT_FLOAT_EQ(moved.y, ghost.y);
}

TEST(GhostStep, TakesAtMostOneTwelfthPerSubStep) {
    const BasementGrid grid{};
    GhostDistanceField field;
    resetDistanceField(field);
    // 0.6 in five sub-steps, 0.05 in one.
    EXPECT_NEAR(stepGhost(field, grid, {10.5f, 10.5f}, {10.5f, 30.5f}, 0.6f).y, 11.1f, 1e-5);
    EXPECT_NEAR(stepGhost(field, grid, {10.5f, 10.5f}, {10.5f, 30.5f}, 0.05f).y, 10.55f, 1e-5);
    EXPECT_FLOAT_EQ(stepGhost(field, grid, {10.5f, 10.5f}, {10.5f, 30.5f}, 0.0f).y, 10.5f);
}

TEST(GhostFadeIn, StartsAtTheActorAndIsFullAfterAThirdOfASecondAndAHalf) {
    EXPECT_FLOAT_EQ(ghostFade(0.0, 0.5), 0.0f);
    EXPECT_FLOAT_EQ(ghostFade(0.5, 0.5), 0.0f);
    EXPECT_FLOAT_EQ(ghostFade(0.675, 0.5), 0.5f);
    EXPECT_FLOAT_EQ(ghostFade(0.85, 0.5), 1.0f);
    EXPECT_FLOAT_EQ(ghostFade(9.0, 0.5), 1.0f);
    EXPECT_NEAR(ghostFade(0.5 + 0.35 / 4, 0.5), 0.15625f, 1e-6);
}

}  // namespace
}  // namespace tavrin
