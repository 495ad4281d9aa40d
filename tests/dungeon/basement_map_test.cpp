#include "dungeon/basement_map.h"

#include <cmath>

#include "dungeon_test_support.h"

namespace tavrin {
namespace {

using testing::gridFromRows;

int countCells(const BasementGrid& grid, std::uint8_t value) {
    int count = 0;
    for (const auto& row : grid) {
        for (std::uint8_t cell : row) count += cell == value ? 1 : 0;
    }
    return count;
}

TEST(BasementMap, HoldsTheMazesFloorWallAndStartCounts) {
    EXPECT_EQ(countCells(basementMap, 0), 4700);
    EXPECT_EQ(countCells(basementMap, 1), 1730);
    EXPECT_EQ(countCells(basementMap, 0xF0), 1);
    EXPECT_EQ(basementMap[107][29], 0xF0);
    static_assert(basementMap[107][29] == 0xF0, "the maze is built at compile time");
}

TEST(BasementMap, IsWalledAroundExceptTheGapOfTheBottomRow) {
    for (int x = 0; x < basementMapWidth; ++x) EXPECT_EQ(basementMap[0][x], 1) << "row 0, x " << x;
    for (int y = 0; y < basementMapHeight; ++y) {
        EXPECT_EQ(basementMap[y][0], 1) << "column 0, y " << y;
        EXPECT_EQ(basementMap[y][58], 1) << "column 58, y " << y;
    }
    for (int x = 0; x < basementMapWidth; ++x) {
        const bool gap = x >= 28 && x <= 30;
        EXPECT_EQ(basementMap[108][x], gap ? 0 : 1) << "row 108, x " << x;
    }
}

TEST(BasementMap, SpotRowsMatchTheDrawnMaze) {
    struct Row {
        int y;
        const char* cells;
    };
    const Row rows[] = {
        {4, "X...XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX...X...X"},
        {64, "X...X...X...XXXXXXXXXXXXXXXX...X...XXXX...XXXXXXXXX...X...X"},
        {107, "X...X.......X...X............S.X..............X.......X...X"},
    };
    for (const Row& row : rows) {
        for (int x = 0; x < basementMapWidth; ++x) {
            const std::uint8_t expected = row.cells[x] == 'X' ? 1 : row.cells[x] == 'S' ? 0xF0 : 0;
            EXPECT_EQ(basementMap[row.y][x], expected) << "(" << x << ", " << row.y << ")";
        }
    }
}

TEST(BasementMap, CellTests) {
    struct Case {
        int value;
        bool marker;
        bool wall;
    };
    const Case cases[] = {
        {0, false, false}, {1, false, true},     {2, false, true},     {0xEF, false, true}, {0xF0, true, false},
        {0xF1, true, false}, {0xF2, true, false}, {0xF3, true, false}, {0xF4, false, true}, {0xFF, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPlayerMarker(static_cast<std::uint8_t>(c.value)), c.marker) << c.value;
        EXPECT_EQ(isSolidWallTile(static_cast<std::uint8_t>(c.value)), c.wall) << c.value;
    }
}

TEST(BasementMap, CellsOutsideTheGridAreSolid) {
    struct Case {
        int x;
        int y;
        bool solid;
    };
    const Case cases[] = {
        {1, 1, false},  {0, 1, true},    {29, 107, false}, {29, 108, false}, {29, 109, true},
        {-1, 5, true},  {59, 5, true},   {5, -1, true},    {58, 107, true},  {57, 107, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSolidCell(basementMap, c.x, c.y), c.solid) << c.x << ", " << c.y;
}

TEST(BasementMap, PlayerStartTakesTheMarkersFacing) {
    struct Case {
        std::uint8_t marker;
        float degrees;
    };
    const Case cases[] = {{0xF0, 270.0f}, {0xF1, 0.0f}, {0xF2, 90.0f}, {0xF3, 180.0f}};
    for (const Case& c : cases) {
        BasementGrid grid{};
        grid[40][12] = c.marker;
        RaycastPlayer player;
        player.fov = 1.25f;
        ASSERT_TRUE(findPlayerStart(grid, player));
        EXPECT_FLOAT_EQ(player.x, 12.5f);
        EXPECT_FLOAT_EQ(player.y, 40.5f);
        EXPECT_FLOAT_EQ(player.angle, 3.1415927f * c.degrees / 180.0f);
        EXPECT_FLOAT_EQ(player.fov, 1.25f) << "the field of view is never changed";
    }
}

TEST(BasementMap, PlayerStartIsTheFirstMarkerInRowOrder) {
    BasementGrid grid{};
    grid[10][50] = 0xF1;  // earlier row, later column: found first
    grid[11][2] = 0xF2;
    RaycastPlayer player;
    ASSERT_TRUE(findPlayerStart(grid, player));
    EXPECT_FLOAT_EQ(player.x, 50.5f);
    EXPECT_FLOAT_EQ(player.y, 10.5f);
    EXPECT_FLOAT_EQ(player.angle, 0.0f);

    RaycastPlayer game;
    ASSERT_TRUE(findPlayerStart(basementMap, game));
    EXPECT_FLOAT_EQ(game.x, 29.5f);
    EXPECT_FLOAT_EQ(game.y, 107.5f);
    EXPECT_FLOAT_EQ(game.angle, 3.1415927f * 270.0f / 180.0f);
}

TEST(BasementMap, NoMarkerLeavesThePoseAlone) {
    const BasementGrid grid = gridFromRows({"XXX", "X.X"});
    RaycastPlayer player{3.25f, 4.75f, 1.5f, 0.5f};
    EXPECT_FALSE(findPlayerStart(grid, player));
    EXPECT_FLOAT_EQ(player.x, 3.25f);
    EXPECT_FLOAT_EQ(player.y, 4.75f);
    EXPECT_FLOAT_EQ(player.angle, 1.5f);
    EXPECT_FLOAT_EQ(player.fov, 0.5f);
}

}  // namespace
}  // namespace tavrin
