#include "render/raycast_view.h"

#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(RaycastMaze, AGridIsHandedOverRowByRowWithItsSize) {
    BasementGrid grid{};
    grid[107][29] = 0xF0;
    grid[0][58] = 7;
    grid[1][0] = 9;
    const RaycastMaze maze = raycastMaze(grid);
    EXPECT_EQ(maze.width, 59u);
    EXPECT_EQ(maze.height, 109u);
    ASSERT_EQ(maze.cells.size(), 6431u);
    EXPECT_EQ(maze.cells[107 * 59 + 29], 0xF0);
    EXPECT_EQ(maze.cells[58], 7) << "the last cell of row 0";
    EXPECT_EQ(maze.cells[59], 9) << "the first cell of row 1";
    EXPECT_EQ(maze.cells.data(), grid.front().data()) << "the grid itself, not a copy";
    EXPECT_TRUE(maze.usable());
}

TEST(RaycastMaze, OnlyCellsThatCoverItsSizeMakeAMazeToDraw) {
    struct Case {
        std::size_t cells;
        std::uint32_t width;
        std::uint32_t height;
        bool usable;
    };
    for (const Case& c : {Case{35, 7, 5, true}, Case{1, 1, 1, true}, Case{34, 7, 5, false}, Case{36, 7, 5, false},
                          Case{0, 0, 0, false}, Case{0, 0, 5, false}, Case{0, 7, 0, false}}) {
        const std::vector<std::uint8_t> cells(c.cells, 1);
        EXPECT_EQ((RaycastMaze{cells, c.width, c.height}.usable()), c.usable)
            << c.cells << " cells for " << c.width << " x " << c.height;
    }
    EXPECT_FALSE(RaycastView{}.maze.usable()) << "a view without a maze";
}

}  // namespace
}  // namespace tavrin
