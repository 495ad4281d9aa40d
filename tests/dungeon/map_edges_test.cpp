#include "dungeon/map_edges.h"

#include <algorithm>

#include "dungeon_test_support.h"

namespace tavrin {
namespace {

using testing::DungeonTest;

class MapEdges : public DungeonTest {};

const MapEdge& face(int x, int y, int side) {
    const MapEdge* edge = findMapEdge(x, y, side);
    if (edge == nullptr) throw std::runtime_error("missing face");
    return *edge;
}

TEST_F(MapEdges, TheMazeHasThreeThousandOneHundredThirtyOneFaces) {
    EXPECT_TRUE(analyzeMapEdges(basementMap));
    EXPECT_EQ(mapEdges.size(), 3131u);
    EXPECT_EQ(mapEdgeIndex.size(), 3131u);
    const MapEdge& first = mapEdges.front();
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.side, 2);
    EXPECT_EQ(first.dirFlag, -1);
    const auto [start, end] = edgeEndpoints(first);
    EXPECT_EQ(start, (EdgePoint{2, 1}));
    EXPECT_EQ(end, (EdgePoint{1, 1}));
}

TEST_F(MapEdges, FacesAreSortedAndEveryOneIsIndexed) {
    analyzeMapEdges(basementMap);
    for (std::size_t i = 1; i < mapEdges.size(); ++i) {
        const MapEdge& a = mapEdges[i - 1];
        const MapEdge& b = mapEdges[i];
        EXPECT_TRUE(std::tie(a.y, a.x, a.side) < std::tie(b.y, b.x, b.side)) << i;
    }
    for (std::size_t i = 0; i < mapEdges.size(); ++i) {
        const MapEdge& edge = mapEdges[i];
        EXPECT_EQ(findMapEdge(edge.x, edge.y, edge.side), &mapEdges[i]);
        EXPECT_EQ(edge.dirFlag, edge.side < 2 ? 1 : -1);
        // Every face is a wall cell's side that looks onto open floor.
        EXPECT_EQ(basementMap[edge.y][edge.x], 1);
        const int nx = edge.x + (edge.side == 1 ? 1 : edge.side == 3 ? -1 : 0);
        const int ny = edge.y + (edge.side == 2 ? 1 : edge.side == 0 ? -1 : 0);
        ASSERT_TRUE(nx >= 0 && ny >= 0 && nx < 59 && ny < 109) << "no face looks out of the grid";
        EXPECT_NE(basementMap[ny][nx], 1);
    }
}

TEST_F(MapEdges, StripWidthsAndOffsetsTileWithoutOverlap) {
    analyzeMapEdges(basementMap);
    std::vector<const MapEdge*> byOffset;
    for (const MapEdge& edge : mapEdges) {
        EXPECT_TRUE(edge.width == 341 || edge.width == 342) << edge.width;
        EXPECT_LE(edge.offset + edge.width, edgeStripLength);
        byOffset.push_back(&edge);
    }
    std::sort(byOffset.begin(), byOffset.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        EXPECT_GE(byOffset[i]->offset, byOffset[i - 1]->offset + byOffset[i - 1]->width) << i;
    }
}

TEST_F(MapEdges, LookupsOfFacesThatDoNotExistAreNull) {
    analyzeMapEdges(basementMap);
    EXPECT_EQ(findMapEdge(1, 1, 0), nullptr) << "a floor cell";
    EXPECT_EQ(findMapEdge(0, 0, 1), nullptr) << "a wall side facing another wall";
    EXPECT_EQ(findMapEdge(0, 5, 3), nullptr) << "a side facing out of the grid";
    EXPECT_EQ(findMapEdge(-1, 5, 1), nullptr);
    EXPECT_NE(findMapEdge(0, 5, 1), nullptr);
}

TEST_F(MapEdges, ALoneWallCellHasFourCornerFlaggedFacesLaidRoundIt) {
    BasementGrid grid{};
    grid[5][5] = 1;
    ASSERT_TRUE(analyzeMapEdges(grid));
    ASSERT_EQ(mapEdges.size(), 4u);
    const int expectedOffsets[4] = {0, 341, 682, 1024};
    const int expectedWidths[4] = {341, 341, 342, 341};
    for (int side = 0; side < 4; ++side) {
        const MapEdge& edge = face(5, 5, side);
        EXPECT_TRUE(edge.cornerAtStart) << side;
        EXPECT_TRUE(edge.cornerAtEnd) << side;
        EXPECT_EQ(edge.offset, expectedOffsets[side]) << side;
        EXPECT_EQ(edge.width, expectedWidths[side]) << side;
    }
    EXPECT_EQ(edgeStripLength, 1365);
}

TEST_F(MapEdges, FacesThatRunOnAlongAStraightWallHaveNoCornerWhereTheyMeet) {
    BasementGrid grid{};
    grid[10][10] = 1;
    grid[10][11] = 1;
    analyzeMapEdges(grid);
    EXPECT_TRUE(face(10, 10, 0).cornerAtStart);
    EXPECT_FALSE(face(10, 10, 0).cornerAtEnd);
    EXPECT_FALSE(face(11, 10, 0).cornerAtStart);
    EXPECT_TRUE(face(11, 10, 0).cornerAtEnd);
    EXPECT_FALSE(face(10, 10, 2).cornerAtStart);  // south faces run west
    EXPECT_FALSE(face(11, 10, 2).cornerAtEnd);
    EXPECT_EQ(findMapEdge(10, 10, 1), nullptr);
    EXPECT_EQ(findMapEdge(11, 10, 3), nullptr);
}

TEST_F(MapEdges, AnInnerCornerHasNoFlag) {
    // An L of wall: (10, 10), (11, 10), (10, 11). The east face of (10, 11)
    // ends at the inner corner under (11, 10).
    BasementGrid grid{};
    grid[10][10] = 1;
    grid[10][11] = 1;
    grid[11][10] = 1;
    analyzeMapEdges(grid);
    EXPECT_FALSE(face(10, 11, 1).cornerAtStart);
    EXPECT_TRUE(face(10, 11, 1).cornerAtEnd);
    EXPECT_FALSE(face(11, 10, 2).cornerAtEnd);
}

TEST_F(MapEdges, TheFirstStraightRunOfEachChainStartsOnATileBoundary) {
    // A lone cell (one chain of four turning faces, 1,365 columns), then a
    // wall three cells tall whose chain runs N, E, E, E, S, W, W, W.
    BasementGrid grid{};
    grid[5][5] = 1;
    grid[20][10] = 1;
    grid[21][10] = 1;
    grid[22][10] = 1;
    analyzeMapEdges(grid);
    ASSERT_EQ(mapEdges.size(), 12u);
    EXPECT_EQ(face(10, 20, 0).offset, 1365 + 342);
    EXPECT_EQ(face(10, 20, 1).offset, 2048);
    EXPECT_EQ(face(10, 21, 1).offset, 2048 + 341);
    EXPECT_EQ(face(10, 22, 1).offset, 2048 + 341 + 342);
    EXPECT_EQ(face(10, 20, 3).offset + face(10, 20, 3).width, edgeStripLength);
    EXPECT_EQ(edgeStripLength, 1365 + 342 + 2730);
}

TEST_F(MapEdges, AnOpenGridHasNoFaces) {
    BasementGrid grid{};
    grid[50][20] = 0xF1;  // start markers are open
    grid[51][20] = 2;     // only cells of exactly 1 are walls here
    EXPECT_FALSE(analyzeMapEdges(grid));
    EXPECT_TRUE(mapEdges.empty());
    EXPECT_TRUE(mapEdgeIndex.empty());
    EXPECT_EQ(edgeStripLength, 0);
}

TEST(MapEdgeKeys, PackTheirFields) {
    EXPECT_EQ(edgeKey(3, 5, 2) >> 32, 3u);
    EXPECT_EQ(edgeKey(3, 5, 2) & 0xFFFFFFFFu, 0x52u);
    EXPECT_EQ(pointKey(3, 5) >> 32, 3u);
    EXPECT_EQ(pointKey(3, 5) & 0xFFFFFFFFu, 5u);
    EXPECT_EQ(pointKey(-1, 2), 0xFFFFFFFF00000002ull);
    EXPECT_EQ(edgeKey(0, 0, 17), 1u) << "the side keeps its low four bits";
}

TEST(MapEdgeKeys, OtherEndpointOfEachSide) {
    for (int side = 0; side < 4; ++side) {
        MapEdge edge;
        edge.x = 7;
        edge.y = 9;
        edge.side = side;
        const auto [start, end] = edgeEndpoints(edge);
        EXPECT_EQ(otherEndpoint(edge, start), end) << side;
        EXPECT_EQ(otherEndpoint(edge, end), start) << side;
        EXPECT_EQ(otherEndpoint(edge, EdgePoint{0, 0}), start) << side;
        // Clockwise round the cell: each face ends where the next side starts.
        MapEdge next = edge;
        next.side = (side + 1) % 4;
        EXPECT_EQ(end, edgeEndpoints(next).first) << side;
    }
}

}  // namespace
}  // namespace tavrin
