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

}  // namespace

RayHit castRay(const BasementGrid& grid, float px, float py, float dirX, float dirY) {
    // A start far outside the grid (or not a number) is outside at once; this
    // also keeps the cell arithmetic in range.
    if (!(std::fabs(px) < 1e6f && std::fabs(py) < 1e6f)) return RayHit{};
    int mx = static_cast<int>(px);
    int my = static_cast<int>(py);
    const float deltaX = std::fabs(1.0f / (dirX == 0.0f ? 1e-10f : dirX));
    const float deltaY = std::fabs(1.0f / (dirY == 0.0f ? 1e-10f : dirY));
    const int stepX = dirX >= 0.0f ? 1 : -1;
    const int stepY = dirY >= 0.0f ? 1 : -1;
    float sideX = stepX > 0 ? (static_cast<float>(mx) + 1.0f - px) * deltaX : (px - static_cast<float>(mx)) * deltaX;
    float sideY = stepY > 0 ? (static_cast<float>(my) + 1.0f - py) * deltaY : (py - static_cast<float>(my)) * deltaY;

    RayHit hit;
    const std::uint8_t* cells = grid[0].data();
    bool alongX = false;
    for (int step = 0; step < castRayStepLimit; ++step) {
        // Written without branches: the choice of axis is as good as random
        // from ray to ray, and a mispredicted branch costs more than both adds.
        alongX = sideY > sideX;
        sideX += alongX ? deltaX : 0.0f;
        sideY += alongX ? 0.0f : deltaY;
        mx += alongX ? stepX : 0;
        my += alongX ? 0 : stepY;
        if (static_cast<unsigned>(mx) >= static_cast<unsigned>(basementMapWidth) ||
            static_cast<unsigned>(my) >= static_cast<unsigned>(basementMapHeight)) {
            hit.distance = alongX ? sideX - deltaX : sideY - deltaY;
            hit.cell = {mx, my};
            return hit;
        }
        if (isSolidWallTile(cells[my * basementMapWidth + mx])) {
            hit.hitWall = true;
            break;
        }
    }
    hit.distance = alongX ? sideX - deltaX : sideY - deltaY;
    hit.cell = {mx, my};
    if (alongX) {
        hit.wallX = fraction(py + hit.distance * dirY);
        hit.cardinalSide = stepX > 0 ? 3 : 1;
    } else {
        hit.wallX = fraction(px + hit.distance * dirX);
        hit.cardinalSide = stepY > 0 ? 0 : 2;
    }
    return hit;
}

bool rayPassesBeyond(const BasementGrid& grid, float px, float py, float dirX, float dirY, float limit) {
    if (!(std::fabs(px) < 1e6f && std::fabs(py) < 1e6f)) return 0.0f > limit;
    int mx = static_cast<int>(px);
    int my = static_cast<int>(py);
    const float deltaX = std::fabs(1.0f / (dirX == 0.0f ? 1e-10f : dirX));
    const float deltaY = std::fabs(1.0f / (dirY == 0.0f ? 1e-10f : dirY));
    const int stepX = dirX >= 0.0f ? 1 : -1;
    const int stepY = dirY >= 0.0f ? 1 : -1;
    float sideX = stepX > 0 ? (static_cast<float>(mx) + 1.0f - px) * deltaX : (px - static_cast<float>(mx)) * deltaX;
    float sideY = stepY > 0 ? (static_cast<float>(my) + 1.0f - py) * deltaY : (py - static_cast<float>(my)) * deltaY;

    const std::uint8_t* cells = grid[0].data();
    bool alongX = false;
    for (int step = 0; step < castRayStepLimit; ++step) {
        // castRay reports the boundary it crossed last as (side + delta) -
        // delta, which never falls as the side grows: once both axes'
        // next reports lie past the limit, so does every later one. The
        // sides themselves are only a quick first look.
        if (sideX > limit && sideY > limit && (sideX + deltaX) - deltaX > limit &&
            (sideY + deltaY) - deltaY > limit) {
            return true;
        }
        alongX = sideY > sideX;
        sideX += alongX ? deltaX : 0.0f;
        sideY += alongX ? 0.0f : deltaY;
        mx += alongX ? stepX : 0;
        my += alongX ? 0 : stepY;
        if (static_cast<unsigned>(mx) >= static_cast<unsigned>(basementMapWidth) ||
            static_cast<unsigned>(my) >= static_cast<unsigned>(basementMapHeight)) {
            break;
        }
        if (isSolidWallTile(cells[my * basementMapWidth + mx])) break;
    }
    return (alongX ? sideX - deltaX : sideY - deltaY) > limit;
}

}  // namespace tavrin
