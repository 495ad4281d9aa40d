#pragma once
// The top-down map the player lays over the dungeon view with 'M': the whole
// picture darkened, the explored maze drawn as thin wall strokes centred on
// the player, the player a red dot in the middle and the sight cone tinted
// red up to the first wall. The wheel zooms it (engine/input_routing.cpp).

#include <cstddef>
#include <cstdint>
#include <span>

#include "dungeon/raycast_types.h"
#include "engine/engine_state.h"

namespace tavrin {

// 'M' in the dungeon view shows the map while it is hidden, else hides it.
void showMapOverlay(RaycastState& state);
void hideMapOverlay(RaycastState& state);

// Inside the grid and marked seen in the fog of war (basementCellCount
// entries in the grid's row order).
bool isExplored(std::span<const std::uint8_t> explored, int cx, int cy);
// Seen and not a wall.
bool isExploredOpen(const BasementGrid* grid, std::span<const std::uint8_t> explored, int cx, int cy);

// a - b brought into -pi..pi.
float angleDiff(float a, float b);

// Distance from p to the segment a..b (to a when the segment has no length).
float pointSegmentDistance(float px, float py, float ax, float ay, float bx, float by);

// Pixels per maze cell of a width x height frame at a zoom: the whole maze
// fits 70 % of the shorter side at zoom 1, never below 2 pixels.
float mapOverlayCellSize(int width, int height, float zoom);

// Which pixels go through every rule of the map: all of them, or only those
// the marker, the sight cone or a wall stroke may touch, the others being
// darkened alone. Both draw the same bytes.
enum class MapOverlayPath { everyPixel, markedPixels };
extern MapOverlayPath mapOverlayPath;

// Draws the map over a frame of 32-bit pixels in byte order B, G, R, A (the
// alpha byte is left alone) from the frame's grid, fog of war, pose, field of
// view and zoom (the constant block's mapOverlayZoom, 0 while the overlay is
// hidden). Nothing while the overlay is hidden, without pixels or without a
// grid. Rows are shared out in strips on renderPool; main thread only.
void drawMapOverlay(const RaycastView& view, std::uint8_t* pixels, std::size_t pitch, int width, int height);

}  // namespace tavrin
