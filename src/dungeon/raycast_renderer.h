#pragma once
// The dungeon view drawn on the processor, for a back end without its raycast
// program: one ray per pixel column and sample through the maze, a shaded
// column of ceiling, wall and floor for each, the samples averaged, then the
// ghost, the centre dot, the map and the frame-rate digits, and a line of
// figures in the window title. The raycast programs draw the same picture.
// Pixels are 32-bit in byte order B, G, R, A, rows `pitch` bytes apart.

#include <cstdint>
#include <string>

#include "dungeon/raycast_types.h"
#include "dungeon/thread_pool.h"

namespace tavrin {

// Columns x0 .. x1 - 1 of the frame with `samples` rays each, from the pose
// and the settings record. Any thread; each thread keeps its own sums.
void renderColumns(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels, std::uint64_t pitch,
                   int width, int height, int samples, int x0, int x1);

using ColumnRenderer = void (*)(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels,
                                std::uint64_t pitch, int width, int height, int samples, int x0, int x1);

// A whole frame of the view as the dungeon built it (settings read, fog of war
// updated), overlays included, and the window title set; nothing without a
// maze of the game's shape. The columns are shared out in strips on
// renderPool (raycastStripPlan); when a strip throws, the first strip's
// exception reaches the caller once every strip is done, and the overlays and
// the title are skipped. Main thread only.
void renderRaycastView(const RaycastView& view, std::uint8_t* pixels, std::uint64_t pitch, int width, int height,
                       ColumnRenderer columns = renderColumns);

// How the columns of a frame `width` columns wide are shared out on
// renderPool (see stripPlan).
StripPlan raycastStripPlan(int width, unsigned hardwareThreads);

// The 2 x 2 white dot (alpha 128) at the centre.
void drawCentreDot(std::uint8_t* pixels, std::uint64_t pitch, int width, int height);

// "FPS" and the measured rate (rounded, 0..999) at the top right over a
// darkened box; scale 3 from 1200 pixels wide, else 2.
void drawFpsOverlay(double measuredFps, std::uint8_t* pixels, std::uint64_t pitch, int width, int height);

// The wall's height against a cell's width straight ahead, in pixels, for a
// width x height view of the pose; 1 when no column is drawn.
float raycastWallRatio(const BasementGrid& grid, const RaycastPlayer& player, int width, int height);

// The title line of a frame, cut to 255 characters.
std::string raycastTitleText(int edgeCount, std::uint64_t tileCount, bool loaded, float ratio);

// The program's own title again after the dungeon view set its line; nothing
// when the title is not the dungeon's.
void restoreWindowTitle();

}  // namespace tavrin
