#include "dungeon/map_overlay.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/cast_ray.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"
#include "engine/engine_state.h"

namespace tavrin {

bool mapOverlayToggled = false;

namespace {

constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float coneRange = 24.0f;  // max(8, min(109, 24)) cells
constexpr float coneFadeStart = 15.6f;
constexpr float strokeHalfWidth = 0.82f;

bool insideGrid(int cx, int cy) { return cx >= 0 && cy >= 0 && cx < basementMapWidth && cy < basementMapHeight; }

float smoothstep01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Everything a pass needs, fixed for the whole frame.
struct OverlayPass {
    const BasementGrid* grid = nullptr;
    float px = 0.0f;
    float py = 0.0f;
    float angle = 0.0f;
    float cell = 2.0f;
    float sx = 0.0f;
    float sy = 0.0f;
    float ox = 0.0f;
    float oy = 0.0f;
    float markerRadius = 0.0f;
    float halfFov = 0.0f;
};

struct Colour {
    float r;
    float g;
    float b;
};

Colour towards(Colour c, float t, float r, float g, float b) {
    return {c.r * (1.0f - t) + r * t, c.g * (1.0f - t) + g * t, c.b * (1.0f - t) + b * t};
}

bool inSightCone(const OverlayPass& pass, float tx, float ty, float td, int cx, int cy) {
    if (!(td > 0.001f) || td > coneRange) return false;
    if (!insideGrid(cx, cy) || isSolidCell(*pass.grid, cx, cy)) return false;
    if (std::fabs(angleDiff(std::atan2(ty, tx), pass.angle)) > pass.halfFov) return false;
    return castRay(*pass.grid, pass.px, pass.py, tx / td, ty / td).distance > td;
}

// A solid cell shows a stroke towards each wall neighbour with explored floor
// beside that stroke, or a dot when it stands alone beside explored floor.
bool onWallStroke(const OverlayPass& pass, int cx, int cy, float pxl, float pyl) {
    const BasementGrid& grid = *pass.grid;
    const float centreX = pass.ox + (static_cast<float>(cx) + 0.5f) * pass.cell;
    const float centreY = pass.oy + (static_cast<float>(cy) + 0.5f) * pass.cell;
    const float half = 0.5f * pass.cell;
    const bool north = cy > 0 && isSolidCell(grid, cx, cy - 1);
    const bool south = cy < basementMapHeight - 1 && isSolidCell(grid, cx, cy + 1);
    const bool west = cx > 0 && isSolidCell(grid, cx - 1, cy);
    const bool east = cx < basementMapWidth - 1 && isSolidCell(grid, cx + 1, cy);
    const auto eo = isExploredOpen;
    const bool seeNorth = eo(cx - 1, cy) || eo(cx - 1, cy - 1) || eo(cx + 1, cy) || eo(cx + 1, cy - 1);
    const bool seeSouth = eo(cx - 1, cy) || eo(cx - 1, cy + 1) || eo(cx + 1, cy) || eo(cx + 1, cy + 1);
    const bool seeWest = eo(cx, cy - 1) || eo(cx - 1, cy - 1) || eo(cx, cy + 1) || eo(cx - 1, cy + 1);
    const bool seeEast = eo(cx, cy - 1) || eo(cx + 1, cy - 1) || eo(cx, cy + 1) || eo(cx + 1, cy + 1);
    const auto stroke = [&](float dx, float dy) {
        return pointSegmentDistance(pxl, pyl, centreX, centreY, centreX + half * dx, centreY + half * dy) <=
               strokeHalfWidth;
    };
    if (north && seeNorth && stroke(0.0f, -1.0f)) return true;
    if (south && seeSouth && stroke(0.0f, 1.0f)) return true;
    if (west && seeWest && stroke(-1.0f, 0.0f)) return true;
    if (east && seeEast && stroke(1.0f, 0.0f)) return true;
    if (!north && !south && !west && !east &&
        (eo(cx, cy - 1) || eo(cx, cy + 1) || eo(cx - 1, cy) || eo(cx + 1, cy))) {
        const float dx = pxl - centreX;
        const float dy = pyl - centreY;
        return std::sqrt(dx * dx + dy * dy) <= strokeHalfWidth;
    }
    return false;
}

void storeClamped(std::uint8_t* p, Colour c) {
    p[0] = static_cast<std::uint8_t>(static_cast<int>(std::clamp(c.b, 0.0f, 255.0f)));
    p[1] = static_cast<std::uint8_t>(static_cast<int>(std::clamp(c.g, 0.0f, 255.0f)));
    p[2] = static_cast<std::uint8_t>(static_cast<int>(std::clamp(c.r, 0.0f, 255.0f)));
}

void overlayPixel(const OverlayPass& pass, std::uint8_t* p, int j, int i) {
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(p[k]) * 0.7f));
    Colour c{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0])};
    const float fj = static_cast<float>(j);
    const float fi = static_cast<float>(i);

    const float mx = fj - pass.sx;
    const float my = fi - pass.sy;
    const float dist = std::sqrt(mx * mx + my * my);
    if (dist < pass.markerRadius) {
        const float t = 0.9f * (1.0f - dist / pass.markerRadius);
        c = towards(c, t, 255.0f, 64.0f, 64.0f);
        p[0] = static_cast<std::uint8_t>(static_cast<int>(c.b));
        p[1] = static_cast<std::uint8_t>(static_cast<int>(c.g));
        p[2] = static_cast<std::uint8_t>(static_cast<int>(c.r));
        return;
    }

    const float wx = (fj - pass.ox) / pass.cell;
    const float wy = (fi - pass.oy) / pass.cell;
    const int cx = static_cast<int>(std::floor(wx));
    const int cy = static_cast<int>(std::floor(wy));
    const float tx = wx - pass.px;
    const float ty = wy - pass.py;
    const float td = std::sqrt(tx * tx + ty * ty);
    if (inSightCone(pass, tx, ty, td, cx, cy)) {
        const float m = 0.22f * (1.0f - smoothstep01((td - coneFadeStart) / (coneRange - coneFadeStart)));
        c = towards(c, m, 255.0f, 51.0f, 51.0f);
    }

    if (insideGrid(cx, cy)) {
        const bool solid = isSolidCell(*pass.grid, cx, cy);
        bool shown = isExplored(cx, cy);
        if (!shown && solid) {
            for (int dy = -1; dy <= 1 && !shown; ++dy) {
                for (int dx = -1; dx <= 1 && !shown; ++dx) {
                    if ((dx != 0 || dy != 0) && isExploredOpen(cx + dx, cy + dy)) shown = true;
                }
            }
        }
        if (shown && solid && onWallStroke(pass, cx, cy, fj + 0.5f, fi + 0.5f)) {
            c = {0.15f * c.r + 0.85f * 153.0f, 0.15f * c.g + 0.85f * 191.0f, 0.15f * c.b + 0.85f * 230.0f};
        }
    }
    storeClamped(p, c);
}

}  // namespace

void showMapOverlay() {
    mapOverlayToggled = true;
    engineState.raycast.mapOverlayVisible = true;
    engineState.redraw = true;
}

void hideMapOverlay() {
    mapOverlayToggled = false;
    engineState.raycast.mapOverlayVisible = false;
    engineState.redraw = true;
}

bool isExplored(int cx, int cy) {
    if (!insideGrid(cx, cy)) return false;
    const std::size_t index = static_cast<std::size_t>(cy) * basementMapWidth + static_cast<std::size_t>(cx);
    const std::vector<std::uint8_t>& explored = engineState.raycast.exploredMap;
    return index < explored.size() && explored[index] != 0;
}

bool isExploredOpen(int cx, int cy) {
    const BasementGrid* grid = engineState.raycast.map;
    return grid != nullptr && isExplored(cx, cy) && !isSolidCell(*grid, cx, cy);
}

float angleDiff(float a, float b) {
    float d = a - b;
    // A value that is not finite would never come into range.
    if (!std::isfinite(d)) return d;
    while (d > pi) d -= twoPi;
    while (d < -pi) d += twoPi;
    return d;
}

float pointSegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float abx = bx - ax;
    const float aby = by - ay;
    const float den = abx * abx + aby * aby;
    if (den < 1e-6f) return std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
    const float t = std::clamp(((px - ax) * abx + (py - ay) * aby) / den, 0.0f, 1.0f);
    const float qx = px - (ax + t * abx);
    const float qy = py - (ay + t * aby);
    return std::sqrt(qx * qx + qy * qy);
}

float mapOverlayCellSize(int width, int height, float zoom) {
    const float shorter = static_cast<float>(std::min(width, height));
    return std::max(0.7f * shorter / static_cast<float>(basementMapHeight) * zoom, 2.0f);
}

void drawMapOverlay(std::uint8_t* pixels, std::size_t pitch, int width, int height) {
    const RaycastState& state = engineState.raycast;
    if (!state.mapOverlayVisible || pixels == nullptr || state.map == nullptr || width <= 0 || height <= 0) return;

    OverlayPass pass;
    pass.grid = state.map;
    pass.px = state.player.x;
    pass.py = state.player.y;
    pass.angle = state.player.angle;
    const float fovMul = static_cast<float>(configNumber("raycastFovMul", 1.0));
    pass.cell = mapOverlayCellSize(width, height, state.mapOverlayZoom);
    pass.sx = 0.5f * static_cast<float>(width);
    pass.sy = 0.5f * static_cast<float>(height);
    pass.ox = pass.sx - pass.px * pass.cell;
    pass.oy = pass.sy - pass.py * pass.cell;
    pass.markerRadius = 0.35f * pass.cell;
    pass.halfFov = std::atan(std::tan(0.5f * effectiveFov(state.player.fov, fovMul)));

    // Every pixel stands alone, so rows are shared out among the workers.
    const std::uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::uint32_t workers = std::min<std::uint32_t>(hardware, static_cast<std::uint32_t>(height));
    const int chunk = (height + static_cast<int>(workers) - 1) / static_cast<int>(workers);
    renderPool.dispatch(workers, [&](int task) {
        const int y0 = task * chunk;
        const int y1 = std::min(y0 + chunk, height);
        for (int i = y0; i < y1; ++i) {
            std::uint8_t* row = pixels + static_cast<std::size_t>(i) * pitch;
            for (int j = 0; j < width; ++j) overlayPixel(pass, row + static_cast<std::size_t>(j) * 4, j, i);
        }
    });
}

}  // namespace tavrin
