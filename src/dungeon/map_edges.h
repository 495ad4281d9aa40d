#pragma once
// The maze's exposed wall faces, laid end to end along one long texture
// strip: faces that meet at a corner point are chained so a pattern painted
// along the strip runs on without seams, and each face gets its range of
// strip columns. Built once, on the first entry into the dungeon. Main thread
// only.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dungeon/raycast_types.h"

namespace tavrin {

// One side of a wall cell that faces open floor.
struct MapEdge {
    int x = 0;
    int y = 0;
    // 0 toward y - 1 (north), 1 toward x + 1 (east), 2 toward y + 1 (south),
    // 3 toward x - 1 (west).
    int side = 0;
    int offset = 0;  // first strip column
    int width = 0;   // strip columns, at least 1
    // +1 for sides 0 and 1, -1 for 2 and 3: the sign of the world axis along
    // the face's direction.
    int dirFlag = 0;
    bool cornerAtStart = false;  // an outer corner at the start point
    bool cornerAtEnd = false;    // an outer corner at the end point
};

// A corner of the cell lattice.
struct EdgePoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const EdgePoint&, const EdgePoint&) = default;
};

// Strip columns per texture tile.
inline constexpr int edgeStripTileUnits = 1024;

// The faces sorted by (y, x, side); face positions by edgeKey; the strip
// columns used, alignment gaps included.
extern std::vector<MapEdge> mapEdges;
extern std::unordered_map<std::uint64_t, std::size_t> mapEdgeIndex;
extern int edgeStripLength;

constexpr std::uint64_t edgeKey(int x, int y, int side) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 4 |
           (static_cast<std::uint32_t>(side) & 15u);
}

constexpr std::uint64_t pointKey(int x, int y) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 | static_cast<std::uint32_t>(y);
}

// Every face runs clockwise around its wall cell on the map (y downward).
std::pair<EdgePoint, EdgePoint> edgeEndpoints(const MapEdge& edge);
// The end point when the given point is the start point, else the start point.
EdgePoint otherEndpoint(const MapEdge& edge, EdgePoint point);

// Rebuilds the face list, the strip layout and the index from the grid. Only
// cells of exactly 1 are walls here; the outside of the grid counts as wall,
// so no face looks out of the grid, and start markers count as open. True
// when at least one face was found.
bool analyzeMapEdges(const BasementGrid& grid);

// The face, or null when the list holds no such face.
const MapEdge* findMapEdge(int x, int y, int side);

}  // namespace tavrin
