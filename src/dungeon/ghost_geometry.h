#pragma once
// How the ghost finds its way: the walkable cells, clearance of circles and
// segments against the walls, contact with the player, a breadth-first
// distance field from the player's cell, the spawn point behind the player
// and the ghost's step. All pure apart from the field they are handed.

#include <array>
#include <cstdint>
#include <optional>

#include "dungeon/raycast_types.h"

namespace tavrin {

struct GhostPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Breadth-first step counts from a start cell, row-major (y * 59 + x); -1
// where the cell cannot be reached.
struct GhostDistanceField {
    std::array<std::int32_t, basementCellCount> cells{};
    std::int32_t startX = -1;
    std::int32_t startY = -1;
    const BasementGrid* grid = nullptr;
};

// Zero cells and no key: the next build always recomputes.
void resetDistanceField(GhostDistanceField& field);

// The ghost's clearance from walls while it moves and spawns.
inline constexpr float ghostClearance = 0.22f;
// Ghost and player touch within this distance.
inline constexpr float ghostTouchDistance = 0.55f;

bool isWalkableCell(const BasementGrid& grid, int x, int y);
// Cells outside the grid count as walls; touching a wall blocks.
bool isCircleClear(const BasementGrid& grid, GhostPoint point, float radius);
// Circles every 0.12 along the segment, both ends included.
bool isSegmentClear(const BasementGrid& grid, GhostPoint a, GhostPoint b, float radius);
bool ghostTouchesPlayer(const BasementGrid& grid, GhostPoint ghost, GhostPoint player);
// Contact with a player who moved from playerBefore to playerNow this tick,
// at the point of that path nearest the ghost.
bool ghostSweptContact(const BasementGrid& grid, GhostPoint ghost, GhostPoint playerBefore, GhostPoint playerNow);

// Rebuilt only when the grid or the cell of `position` changed.
void buildDistanceField(GhostDistanceField& field, const BasementGrid& grid, GhostPoint position);
// A cell 7..14 steps away behind the player, 6..12 units away, clear of the
// walls, as near 8 in both as may be; none when no cell qualifies.
std::optional<GhostPoint> chooseGhostSpawn(GhostDistanceField& field, const BasementGrid& grid, GhostPoint player,
                                           float viewAngle);
// The ghost moved up to `length` toward the player: straight when the way is
// clear, else down the distance field; at most 0.12 per sub-step.
GhostPoint stepGhost(GhostDistanceField& field, const BasementGrid& grid, GhostPoint ghost, GhostPoint player,
                     float length);
// The sprite's fade-in, 0..1, starting at `start` seconds and full 0.35 s later.
float ghostFade(double elapsed, double start);

}  // namespace tavrin
