#include "dungeon/map_edges.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tavrin {

std::vector<MapEdge> mapEdges;
std::unordered_map<std::uint64_t, std::size_t> mapEdgeIndex;
int edgeStripLength = 0;

namespace {

// A third of a tile per face, kept as the exact running sum so that the
// widths of 341 and 342 add up without drift.
constexpr double faceStripUnits = 341.3333333333333;

struct GridSize {
    int rows = 0;
    int columns = 0;
};
GridSize analysedGrid;

bool isEdgeWall(const BasementGrid& grid, int x, int y) {
    if (x < 0 || y < 0 || x >= basementMapWidth || y >= basementMapHeight) return true;
    return grid[y][x] == 1;
}

// Neighbour of the wall cell across each side.
constexpr int sideDx[4] = {0, 1, 0, -1};
constexpr int sideDy[4] = {-1, 0, 1, 0};

// An outer corner lies at this end of the face when neither the cell beside
// the wall cell along the face (A) nor the one diagonally in front of that end
// (B) is wall.
bool edgeCornerFlag(const BasementGrid& grid, int x, int y, int side, bool atEnd) {
    int ax = x;
    int ay = y;
    switch (side) {
        case 0: ax += atEnd ? 1 : -1; break;
        case 1: ay += atEnd ? 1 : -1; break;
        case 2: ax += atEnd ? -1 : 1; break;
        default: ay += atEnd ? -1 : 1; break;
    }
    const int bx = ax + sideDx[side];
    const int by = ay + sideDy[side];
    return !isEdgeWall(grid, ax, ay) && !isEdgeWall(grid, bx, by);
}

void collectMapEdges(const BasementGrid& grid) {
    for (int y = 0; y < basementMapHeight; ++y) {
        for (int x = 0; x < basementMapWidth; ++x) {
            if (!isEdgeWall(grid, x, y)) continue;
            for (int side = 0; side < 4; ++side) {
                if (isEdgeWall(grid, x + sideDx[side], y + sideDy[side])) continue;
                MapEdge edge;
                edge.x = x;
                edge.y = y;
                edge.side = side;
                edge.dirFlag = side < 2 ? 1 : -1;
                edge.cornerAtStart = edgeCornerFlag(grid, x, y, side, false);
                edge.cornerAtEnd = edgeCornerFlag(grid, x, y, side, true);
                mapEdges.push_back(edge);
            }
        }
    }
}

void chainMapEdges(int tileUnits) {
    if (analysedGrid.rows == 0 || analysedGrid.columns == 0) return;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> pointFaces;
    pointFaces.reserve(mapEdges.size() * 2);
    for (std::size_t i = 0; i < mapEdges.size(); ++i) {
        const auto [start, end] = edgeEndpoints(mapEdges[i]);
        pointFaces[pointKey(start.x, start.y)].push_back(i);
        pointFaces[pointKey(end.x, end.y)].push_back(i);
    }

    std::vector<bool> visited(mapEdges.size(), false);
    int total = 0;
    std::vector<std::size_t> chain;
    std::vector<int> widths;
    for (std::size_t first = 0; first < mapEdges.size(); ++first) {
        if (visited[first]) continue;
        chain.assign(1, first);
        visited[first] = true;
        const EdgePoint chainStart = edgeEndpoints(mapEdges[first]).first;
        std::size_t current = first;
        EdgePoint open = edgeEndpoints(mapEdges[first]).second;
        for (;;) {
            const auto found = pointFaces.find(pointKey(open.x, open.y));
            if (found == pointFaces.end()) break;
            std::size_t next = mapEdges.size();
            for (std::size_t candidate : found->second) {
                if (candidate != current && !visited[candidate]) {
                    next = candidate;
                    break;
                }
            }
            if (next == mapEdges.size()) break;
            chain.push_back(next);
            visited[next] = true;
            open = otherEndpoint(mapEdges[next], open);
            current = next;
            if (open == chainStart) break;
        }

        widths.clear();
        double accumulated = 0.0;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            const double before = std::floor(accumulated);
            accumulated += faceStripUnits;
            widths.push_back(std::max(1, static_cast<int>(std::floor(accumulated) - before)));
        }

        // The first straight run of three faces starts on a tile boundary.
        int pad = 0;
        int widthsBefore = 0;
        for (std::size_t k = 0; k + 2 < chain.size(); ++k) {
            const int side = mapEdges[chain[k]].side;
            if (mapEdges[chain[k + 1]].side == side && mapEdges[chain[k + 2]].side == side) {
                const int used = (total + widthsBefore) % tileUnits;
                pad = used != 0 ? tileUnits - used : 0;
                break;
            }
            widthsBefore += widths[k];
        }

        total += pad;
        int along = 0;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            MapEdge& edge = mapEdges[chain[k]];
            edge.offset = total + along;
            edge.width = widths[k];
            along += widths[k];
        }
        total += along;
    }
    edgeStripLength = total;
}

}  // namespace

std::pair<EdgePoint, EdgePoint> edgeEndpoints(const MapEdge& edge) {
    const int x = edge.x;
    const int y = edge.y;
    switch (edge.side) {
        case 0: return {{x, y}, {x + 1, y}};
        case 1: return {{x + 1, y}, {x + 1, y + 1}};
        case 2: return {{x + 1, y + 1}, {x, y + 1}};
        default: return {{x, y + 1}, {x, y}};
    }
}

EdgePoint otherEndpoint(const MapEdge& edge, EdgePoint point) {
    const auto [start, end] = edgeEndpoints(edge);
    return point == start ? end : start;
}

bool analyzeMapEdges(const BasementGrid& grid) {
    analysedGrid = {static_cast<int>(grid.size()), static_cast<int>(grid[0].size())};
    mapEdges.clear();
    mapEdgeIndex.clear();
    collectMapEdges(grid);
    std::sort(mapEdges.begin(), mapEdges.end(), [](const MapEdge& a, const MapEdge& b) {
        return std::tie(a.y, a.x, a.side) < std::tie(b.y, b.x, b.side);
    });
    chainMapEdges(edgeStripTileUnits);
    mapEdgeIndex.clear();
    mapEdgeIndex.reserve(mapEdges.size());
    for (std::size_t i = 0; i < mapEdges.size(); ++i) {
        const MapEdge& edge = mapEdges[i];
        mapEdgeIndex[edgeKey(edge.x, edge.y, edge.side)] = i;
    }
    return !mapEdges.empty();
}

const MapEdge* findMapEdge(int x, int y, int side) {
    const auto found = mapEdgeIndex.find(edgeKey(x, y, side));
    return found == mapEdgeIndex.end() ? nullptr : &mapEdges[found->second];
}

}  // namespace tavrin
