#include "dungeon/cast_ray.h"

#include <cmath>
#include <cstdint>

#include "dungeon/basement_map.h"

namespace tavrin {

namespace {

// v - floor(v), without the library call floor becomes on processors
// without a rounding instruction; |v| stays far below 2^31 here.
float fraction(float v) {
    const float whole = static_cast<float>(static_cast<int>(v));
    const float f = v - whole;
    return f < 0.0f ? f + 1.0f : f;
}

// One ray's walk through the grid, cell boundary by cell boundary: the
// setup and the step that castRay and rayPassesBeyond share.
struct GridWalk {
    int mx, my;
    float deltaX, deltaY;
    int stepX, stepY;
    float sideX, sideY;
    bool alongX = false;

    GridWalk(float px, float py, float dirX, float dirY)
        : mx(static_cast<int>(px)),
          my(static_cast<int>(py)),
          deltaX(std::fabs(1.0f / (dirX == 0.0f ? 1e-10f : dirX))),
          deltaY(std::fabs(1.0f / (dirY == 0.0f ? 1e-10f : dirY))),
          stepX(dirX >= 0.0f ? 1 : -1),
          stepY(dirY >= 0.0f ? 1 : -1),
          sideX(stepX > 0 ? (static_cast<float>(mx) + 1.0f - px) * deltaX : (px - static_cast<float>(mx)) * deltaX),
          sideY(stepY > 0 ? (static_cast<float>(my) + 1.0f - py) * deltaY : (py - static_cast<float>(my)) * deltaY) {}

    // Crosses the nearer boundary. Written without branches: the choice of
    // axis is as good as random from ray to ray, and a mispredicted branch
    // costs more than both adds.
    void step() {
        alongX = sideY > sideX;
        sideX += alongX ? deltaX : 0.0f;
        sideY += alongX ? 0.0f : deltaY;
        mx += alongX ? stepX : 0;
        my += alongX ? 0 : stepY;
    }

    bool outsideGrid() const {
        return static_cast<unsigned>(mx) >= static_cast<unsigned>(basementMapWidth) ||
               static_cast<unsigned>(my) >= static_cast<unsigned>(basementMapHeight);
    }

    // The distance along the ray to the boundary crossed last.
    float crossed() const { return alongX ? sideX - deltaX : sideY - deltaY; }
};

}  // namespace

RayHit castRay(const BasementGrid& grid, float px, float py, float dirX, float dirY) {
    // A start far outside the grid (or not a number) is outside at once; this
    // also keeps the cell arithmetic in range.
    if (!(std::fabs(px) < 1e6f && std::fabs(py) < 1e6f)) return RayHit{};
    GridWalk walk(px, py, dirX, dirY);

    RayHit hit;
    const std::uint8_t* cells = grid[0].data();
    for (int step = 0; step < castRayStepLimit; ++step) {
        walk.step();
        if (walk.outsideGrid()) {
            hit.distance = walk.crossed();
            hit.cell = {walk.mx, walk.my};
            return hit;
        }
        if (isSolidWallTile(cells[walk.my * basementMapWidth + walk.mx])) {
            hit.hitWall = true;
            break;
        }
    }
    hit.distance = walk.crossed();
    hit.cell = {walk.mx, walk.my};
    if (walk.alongX) {
        hit.wallX = fraction(py + hit.distance * dirY);
        hit.cardinalSide = walk.stepX > 0 ? 3 : 1;
    } else {
        hit.wallX = fraction(px + hit.distance * dirX);
        hit.cardinalSide = walk.stepY > 0 ? 0 : 2;
    }
    return hit;
}

bool rayPassesBeyond(const BasementGrid& grid, float px, float py, float dirX, float dirY, float limit) {
    if (!(std::fabs(px) < 1e6f && std::fabs(py) < 1e6f)) return 0.0f > limit;
    GridWalk walk(px, py, dirX, dirY);

    const std::uint8_t* cells = grid[0].data();
    for (int step = 0; step < castRayStepLimit; ++step) {
        // castRay reports the boundary it crossed last as (side + delta) -
        // delta, which never falls as the side grows: once both axes'
        // next reports lie past the limit, so does every later one. The
        // sides themselves are only a quick first look.
        if (walk.sideX > limit && walk.sideY > limit && (walk.sideX + walk.deltaX) - walk.deltaX > limit &&
            (walk.sideY + walk.deltaY) - walk.deltaY > limit) {
            return true;
        }
        walk.step();
        if (walk.outsideGrid()) break;
        if (isSolidWallTile(cells[walk.my * basementMapWidth + walk.mx])) break;
    }
    return walk.crossed() > limit;
}

}  // namespace tavrin
