#pragma once
// One ray through the maze, a cell boundary at a time. Pure: it reads the grid
// and nothing else, so any number of threads may cast at once.

#include "dungeon/raycast_types.h"

namespace tavrin {

struct RayCell {
    int x = 0;
    int y = 0;
};

struct RayHit {
    // Along the ray, in units of the direction's length, to the last crossed
    // cell boundary.
    float distance = 0.0f;
    // The face of the hit cell the ray came in through: 0 north (y - 1 side),
    // 1 east, 2 south, 3 west. Only meaningful with hitWall.
    int cardinalSide = 0;
    bool hitWall = false;
    RayCell cell;
    // Where along the face the ray hit, 0..1 (0 when it left the grid).
    float wallX = 0.0f;
    // The perpendicular-distance correction; the renderers fill it in.
    float cosCorr = 1.0f;
};

// Steps from (px, py) along (dirX, dirY) until a wall cell (hitWall), the
// outside of the grid (no wall: the open gap of the bottom row looks out into
// nothing) or the step limit. A tie between the two axes steps along y. The
// start cell itself is never tested. A start far outside the grid returns
// no wall at distance 0.
RayHit castRay(const BasementGrid& grid, float px, float py, float dirX, float dirY);

// castRay(grid, px, py, dirX, dirY).distance > limit, with the same steps,
// stopping as soon as no later boundary can be reported at or before the
// limit: the walk goes no farther than it has to.
bool rayPassesBeyond(const BasementGrid& grid, float px, float py, float dirX, float dirY, float limit);

// Steps of the walk: every cell of the grid can be reached, with room to spare.
inline constexpr int castRayStepLimit = basementMapWidth + basementMapHeight + 64;  // 232

}  // namespace tavrin
