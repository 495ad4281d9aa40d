#pragma once
// The basement maze, the cell tests every part of the dungeon shares, and the
// search for the player's start cell.

#include <cstdint>

#include "dungeon/raycast_types.h"

namespace tavrin {

namespace basement_detail {

// The maze as drawn on the map: X wall, . floor, S the player's start facing
// north. Row y is the grid's row y; north (toward -y) is up.
inline constexpr const char* rows[basementMapHeight] = {
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
    "X...X.................................................X...X",
    "X...X.................................................X...X",
    "X...X.................................................X...X",
    "X...XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX...X...X",
    "X...X.................................................X...X",
    "X...X.................................................X...X",
    "X...X.................................................X...X",
    "X...X...XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX...X",
    "X...X.................................................X...X",
    "X...X.................................................X...X",
    "X...X.................................................X...X",
    "X...XXXXXXXXX...XXXXXXXXXXXX...XXXXXXXXXXXXXXXXXXXXXXXX...X",
    "X...X......................X...X......................X...X",
    "X...X......................X...X......................X...X",
    "X...X......................X...X......................X...X",
    "X...XXXXXXXXXXXXXXXXX...XXXX...XXXXXXXX...XXXXXXXXXXXXX...X",
    "X...X......................X..............................X",
    "X...X......................X..............................X",
    "X...X......................X..............................X",
    "X...XXXXXXXXXXXXXXXXXXXXXXXX...XXXXXXXXXXXXXXXXXXXXXXXX...X",
    "X..........................X...X......................X...X",
    "X..........................X...X......................X...X",
    "X..........................X...X......................X...X",
    "X...XXXXXXXXXXXXX...XXXXXXXX...XXXXXXXXXXXXXXXXXXXX...X...X",
    "X...X......................X..........................X...X",
    "X...X......................X..........................X...X",
    "X...X......................X..........................X...X",
    "X...XXXXXXXXXXXXXXXXXXXX...X...XXXXXXXX...XXXXXXXXXXXXX...X",
    "X...X......................X...X......................X...X",
    "X...X......................X...X......................X...X",
    "X...X......................X...X......................X...X",
    "X...X...XXXXXXXXXXXXXXXXXXXX...XXXXXXXXXXXXXXXXXXXXXXXX...X",
    "X...X..........................X..........................X",
    "X...X..........................X..........................X",
    "X...X..........................X..........................X",
    "X...XXXXXXXXXXXXXXXXXXXXXXXX...X...XXXXXXXXXXXXXXXXXXXX...X",
    "X...X......................X...X......................X...X",
    "X...X......................X...X......................X...X",
    "X...X......................X...X......................X...X",
    "X...X...XXXXXXXXXXXXXXXXXXXX...XXXXXXXXX...XXXXXXXXXXXX...X",
    "X...X...X..................X...X......................X...X",
    "X...X...X..................X...X......................X...X",
    "X...X...X..................X...X......................X...X",
    "X...X...X...XXXXXXXXXXXXXXXX...XXXXXXXXXXXXXXXXXXXX...X...X",
    "X...X...X..................X......................X...X...X",
    "X...X...X..................X......................X...X...X",
    "X...X...X..................X......................X...X...X",
    "X...X...XXXXXXXXXXXXXXXX...X...XXXXXXXXXXXXXXXX...X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X...XXXXXXXXXXXXXXXX...X...XXXXXXXXXXXXXXXX...X...X",
    "X...X...X......................X..................X...X...X",
    "X...X...X......................X..................X...X...X",
    "X...X...X......................X..................X...X...X",
    "X...X...XXXXXXXXX...XXXXXXXX...XXXXXXXXXXXXXXXXXXXX...X...X",
    "X...X...X..................X...X......................X...X",
    "X...X...X..................X...X......................X...X",
    "X...X...X..................X...X......................X...X",
    "X...X...XXXXXXXXXXXXXXXXXXXX...X...XXXXXXXXXXXXXXXX...X...X",
    "X...X...X..................X...X...X..............X...X...X",
    "X...X...X..................X...X...X..............X...X...X",
    "X...X...X..................X...X...X..............X...X...X",
    "X...X...X...XXXXXXXXXXXXXXXX...X...XXXX...XXXXXXXXX...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...XXXXXXXXXXXXXXXX...X...XXXXXXXXXXXXXXXX...X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X..................X...X..................X...X...X",
    "X...X...X...XXXXXXXXXXXXXXXX...X...XXXXXXXXXXXXXXXX...X...X",
    "X...X...X......................X..................X...X...X",
    "X...X...X......................X..................X...X...X",
    "X...X...X......................X..................X...X...X",
    "X...X...XXXXXXXXXXXXXXXXXXXX...XXXXX...XXXXXXXXXXXX...X...X",
    "X...X...X..................X...X..............X...X...X...X",
    "X...X...X..................X...X..............X...X...X...X",
    "X...X...X..................X...X..............X...X...X...X",
    "X...X...X...XXXXXXXXX...XXXX...XXXXXXXXXXXX...X...X...X...X",
    "X...X...X...X...X..........X...X..........X...X...X...X...X",
    "X...X...X...X...X..........X...X..........X...X...X...X...X",
    "X...X...X...X...X..........X...X..........X...X...X...X...X",
    "X...X...X...X...XXXXXXXX...X...XXXXXXXX...X...X...X...X...X",
    "X...X...X.......X..........X..............X...X...X...X...X",
    "X...X...X.......X..........X..............X...X...X...X...X",
    "X...X...X.......X..........X..............X...X...X...X...X",
    "X...X...X...X...X...XXXXXXXX...XXXX...XXXXX...X...X...X...X",
    "X...X...X...X...X..............X..........X...X...X...X...X",
    "X...X...X...X...X..............X..........X...X...X...X...X",
    "X...X...X...X...X..............X..........X...X...X...X...X",
    "X...X...X...X...XXXXXXXXXXXX...XXXXXXXXXXXX...X...X...X...X",
    "X...X...X...X..............X...X..........X...X...X...X...X",
    "X...X...X...X..............X...X..........X...X...X...X...X",
    "X...X...X...X..............X...X..........X...X...X...X...X",
    "X...X...X...XXXXXXXXX...XXXX...XXXXX...XXXX...X...X...X...X",
    "X...X...X...X..............X..............X...X...X...X...X",
    "X...X...X...X..............X..............X...X...X...X...X",
    "X...X...X...X..............X..............X...X...X...X...X",
    "X...X...X...X...XXXXXXXX...X...XXXXXXXX...X...X...X...X...X",
    "X...X...X...X...X..........X...X..........X...X...X...X...X",
    "X...X...X...X...X..........X...X..........X...X...X...X...X",
    "X...X...X...X...X..........X...X..........X...X...X...X...X",
    "X...X...X...X...X...XXXXXXXX...XXXXXXXXXXXX...X...X...X...X",
    "X...X.......X...X..............X..............X.......X...X",
    "X...X.......X...X..............X..............X.......X...X",
    "X...X.......X...X............S.X..............X.......X...X",
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXX...XXXXXXXXXXXXXXXXXXXXXXXXXXXX",
};

constexpr std::uint8_t cellValue(char symbol) {
    return symbol == 'X' ? 1 : symbol == 'S' ? 0xF0 : 0;
}

constexpr BasementGrid parseRows() {
    BasementGrid grid{};
    for (int y = 0; y < basementMapHeight; ++y) {
        for (int x = 0; x < basementMapWidth; ++x) grid[y][x] = cellValue(rows[y][x]);
    }
    return grid;
}

}  // namespace basement_detail

// The one maze of the game: 4,700 floor cells, 1,730 wall cells and the start
// marker 0xF0 at (29, 107). Row 108 is open at x 28..30, onto the outside of
// the grid, which every test but the ray cast treats as solid.
inline constexpr BasementGrid basementMap = basement_detail::parseRows();

// 0xF0..0xF3 mark the start cell and the facing; the cell is walkable floor.
constexpr bool isPlayerMarker(std::uint8_t value) { return value >= 0xF0 && value <= 0xF3; }

// Any value other than floor and the start markers is wall; the maze uses 1.
constexpr bool isSolidWallTile(std::uint8_t value) { return value != 0 && !isPlayerMarker(value); }

// True outside the grid or on a wall tile.
constexpr bool isSolidCell(const BasementGrid& grid, int cx, int cy) {
    if (cx < 0 || cy < 0 || cx >= basementMapWidth || cy >= basementMapHeight) return true;
    return isSolidWallTile(grid[cy][cx]);
}

// Scans rows top to bottom, each left to right; the first marker puts the
// player in the middle of its cell with the marker's facing (0xF0 north,
// 0xF1 east, 0xF2 south, 0xF3 west). False, and the pose untouched, when the
// grid holds no marker. The field of view is never changed.
bool findPlayerStart(const BasementGrid& grid, RaycastPlayer& player);

}  // namespace tavrin
