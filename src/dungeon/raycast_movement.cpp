#include "dungeon/raycast_movement.h"

#include <algorithm>
#include <cmath>

#include "dungeon/basement_map.h"
#include "engine/frame_pacing.h"

namespace tavrin {

namespace {

constexpr std::size_t keyShift = 0x10;
constexpr std::size_t keyLeft = 0x25;
constexpr std::size_t keyUp = 0x26;
constexpr std::size_t keyRight = 0x27;
constexpr std::size_t keyDown = 0x28;
constexpr std::size_t keyA = 0x41;
constexpr std::size_t keyD = 0x44;
constexpr std::size_t keyS = 0x53;
constexpr std::size_t keyW = 0x57;

}  // namespace

bool collidesWithWall(const BasementGrid& grid, float px, float py) {
    // A point this far out (or not a number) has the solid outside of the grid
    // within reach; it also keeps the cell arithmetic below in range.
    if (!(px >= -1.0f && px <= basementMapWidth + 1.0f && py >= -1.0f && py <= basementMapHeight + 1.0f)) {
        return true;
    }
    const int firstY = static_cast<int>(std::floor(py - playerRadius));
    const int lastY = static_cast<int>(std::floor(py + playerRadius));
    const int firstX = static_cast<int>(std::floor(px - playerRadius));
    const int lastX = static_cast<int>(std::floor(px + playerRadius));
    for (int cy = firstY; cy <= lastY; ++cy) {
        for (int cx = firstX; cx <= lastX; ++cx) {
            if (!isSolidCell(grid, cx, cy)) continue;
            const float nearestX = std::clamp(px, static_cast<float>(cx), static_cast<float>(cx + 1));
            const float nearestY = std::clamp(py, static_cast<float>(cy), static_cast<float>(cy + 1));
            const float dx = px - nearestX;
            const float dy = py - nearestY;
            if (dx * dx + dy * dy < playerRadius * playerRadius) return true;
        }
    }
    return false;
}

bool stepRaycastPlayer(RaycastState& state, const RaycastKeys& keys, float dt) {
    if (state.map == nullptr) return false;
    const float speed = keys[keyShift] ? state.runSpeed : state.walkSpeed;
    const float s = 60.0f * speed;
    const float a = state.player.angle;
    const float c = std::cos(a);
    const float n = std::sin(a);
    float mx = 0.0f;
    float my = 0.0f;
    if (keys[keyW] || keys[keyUp]) {
        mx += c * s;
        my += n * s;
    }
    if (keys[keyS] || keys[keyDown]) {
        mx -= c * s;
        my -= n * s;
    }
    if (keys[keyA] || keys[keyLeft]) {
        mx += n * s;
        my -= c * s;
    }
    if (keys[keyD] || keys[keyRight]) {
        mx -= n * s;
        my += c * s;
    }
    const float lengthSquared = mx * mx + my * my;
    if (lengthSquared > s * s) {
        const float scale = s / std::sqrt(lengthSquared);
        mx *= scale;
        my *= scale;
    }
    mx *= dt;
    my *= dt;
    if (mx == 0.0f && my == 0.0f) return false;

    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(mx), std::fabs(my)) / collisionSubStep)));
    const float sx = mx / static_cast<float>(steps);
    const float sy = my / static_cast<float>(steps);
    const BasementGrid& grid = *state.map;
    float x = state.player.x;
    float y = state.player.y;
    for (int i = 0; i < steps; ++i) {
        if (!collidesWithWall(grid, x + sx, y)) x += sx;
        if (!collidesWithWall(grid, x, y + sy)) y += sy;
    }
    state.player.x = x;
    state.player.y = y;
    return true;
}

bool moveRaycastPlayer(RaycastState& state, const RaycastKeys& keys, RaycastMovementClock& clock) {
    if (!state.active) return false;
    const EngineTime now = engineNow();
    if (!clock.started) {
        clock.started = true;
        clock.lastTick = now;
    }
    float dt = std::chrono::duration<float>(now - clock.lastTick).count();
    clock.lastTick = now;
    dt = std::clamp(dt, 0.0f, longestMovementTick);
    if (!(dt > 0.0f)) return false;
    if (state.map == nullptr) return false;
    return stepRaycastPlayer(state, keys, dt);
}

}  // namespace tavrin
