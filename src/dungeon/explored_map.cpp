#include "dungeon/explored_map.h"

#include <algorithm>
#include <cmath>

#include "dungeon/basement_map.h"
#include "dungeon/raycast_settings.h"
#include "engine/engine_state.h"

namespace tavrin {

namespace {

constexpr float sameViewTolerance = 1e-4f;
constexpr int exploredRaySteps = 200;

bool near(float a, float b) { return std::fabs(a - b) < sameViewTolerance; }

bool sameView(const ExploredViewCache& cache, const RaycastState& state, float fovMul) {
    return cache.valid && cache.map == state.map && cache.mapRevision == state.mapRevision &&
           near(cache.x, state.player.x) && near(cache.y, state.player.y) && near(cache.angle, state.player.angle) &&
           near(cache.fov, state.player.fov) && near(cache.fovMul, fovMul);
}

bool insideGrid(int cx, int cy) { return cx >= 0 && cy >= 0 && cx < basementMapWidth && cy < basementMapHeight; }

// Sets one entry; true when it was not set before.
bool mark(std::vector<std::uint8_t>& explored, int cx, int cy) {
    std::uint8_t& entry = explored[static_cast<std::size_t>(cy) * basementMapWidth + static_cast<std::size_t>(cx)];
    if (entry != 0) return false;
    entry = 1;
    return true;
}

}  // namespace

int exploredRayCount(int clientWidth) { return std::clamp(clientWidth / 4, 128, 384); }

void updateExploredMap(RaycastState& state, int clientWidth, ExploredViewCache& cache) {
    if (state.map == nullptr) return;
    const BasementGrid& grid = *state.map;
    bool changed = false;
    if (state.exploredMap.size() != basementCellCount) {
        state.exploredMap.assign(basementCellCount, 0);
        changed = true;
    }
    const float fovMul = raycastSettings.fovMul;
    if (!changed && sameView(cache, state, fovMul)) return;
    cache = {true, state.map, state.mapRevision, state.player.x, state.player.y, state.player.angle, state.player.fov,
             fovMul};

    const float px = state.player.x;
    const float py = state.player.y;
    // A pose that is not a finite place in reach of the grid sees nothing.
    if (!(px > -1e6f && px < 1e6f && py > -1e6f && py < 1e6f)) {
        if (changed) ++state.exploredRevision;
        return;
    }
    const int playerCellX = static_cast<int>(px);
    const int playerCellY = static_cast<int>(py);
    if (insideGrid(playerCellX, playerCellY)) changed |= mark(state.exploredMap, playerCellX, playerCellY);

    const int rays = exploredRayCount(clientWidth);
    const float limit = 2.0f * raycastSettings.torchRange;
    const float t = std::tan(0.5f * effectiveFov(state.player.fov, fovMul));
    const float c = std::cos(state.player.angle);
    const float s = std::sin(state.player.angle);
    for (int i = 0; i < rays; ++i) {
        const float v = (2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(rays) - 1.0f) * t;
        const float length = std::sqrt(1.0f + v * v);
        const float dx = (c - v * s) / length;
        const float dy = (s + v * c) / length;
        int mx = static_cast<int>(std::floor(px));
        int my = static_cast<int>(std::floor(py));
        const float deltaX = dx == 0.0f ? 1e30f : std::fabs(1.0f / dx);
        const float deltaY = dy == 0.0f ? 1e30f : std::fabs(1.0f / dy);
        const int stepX = dx < 0.0f ? -1 : 1;
        const int stepY = dy < 0.0f ? -1 : 1;
        float sideX = dx < 0.0f ? (px - static_cast<float>(mx)) * deltaX : (static_cast<float>(mx) + 1.0f - px) * deltaX;
        float sideY = dy < 0.0f ? (py - static_cast<float>(my)) * deltaY : (static_cast<float>(my) + 1.0f - py) * deltaY;
        for (int step = 0; step < exploredRaySteps; ++step) {
            if (sideX < sideY) {
                sideX += deltaX;
                mx += stepX;
            } else {
                sideY += deltaY;
                my += stepY;
            }
            if (!insideGrid(mx, my)) break;
            if (std::min(sideX, sideY) > limit) break;
            if (isSolidWallTile(grid[my][mx])) break;
            changed |= mark(state.exploredMap, mx, my);
        }
    }
    if (changed) ++state.exploredRevision;
}

}  // namespace tavrin
