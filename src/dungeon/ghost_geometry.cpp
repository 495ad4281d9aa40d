#include "dungeon/ghost_geometry.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr float subStepLength = 0.12f;
constexpr float epsilon = 0.0001f;

GhostPoint cellCentre(int x, int y) { return {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}; }

float lengthOf(float x, float y) { return std::sqrt(x * x + y * y); }

std::int32_t fieldAt(const GhostDistanceField& field, int x, int y) {
    return field.cells[static_cast<std::size_t>(y) * basementMapWidth + static_cast<std::size_t>(x)];
}

}  // namespace

void resetDistanceField(GhostDistanceField& field) {
    field.cells.fill(0);
    field.startX = -1;
    field.startY = -1;
    field.grid = nullptr;
}

bool isWalkableCell(const BasementGrid& grid, int x, int y) {
    if (x < 0 || y < 0 || x >= basementMapWidth || y >= basementMapHeight) return false;
    const std::uint8_t cell = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return cell == 0 || (cell >= 0xF0 && cell <= 0xF3);
}

bool isCircleClear(const BasementGrid& grid, GhostPoint point, float radius) {
    const int top = static_cast<int>(std::floor(point.y - radius));
    const int bottom = static_cast<int>(std::floor(point.y + radius));
    const int left = static_cast<int>(std::floor(point.x - radius));
    const int right = static_cast<int>(std::floor(point.x + radius));
    const float radiusSquared = radius * radius;
    for (int cy = top; cy <= bottom; ++cy) {
        for (int cx = left; cx <= right; ++cx) {
            if (isWalkableCell(grid, cx, cy)) continue;
            const float nearX = std::clamp(point.x, static_cast<float>(cx), static_cast<float>(cx + 1));
            const float nearY = std::clamp(point.y, static_cast<float>(cy), static_cast<float>(cy + 1));
            const float dx = point.x - nearX;
            const float dy = point.y - nearY;
            if (radiusSquared >= dx * dx + dy * dy) return false;
        }
    }
    return true;
}

bool isSegmentClear(const BasementGrid& grid, GhostPoint a, GhostPoint b, float radius) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const int samples = std::max(1, static_cast<int>(std::ceil(lengthOf(dx, dy) / subStepLength)));
    for (int i = 0; i <= samples; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(samples);
        if (!isCircleClear(grid, {a.x + dx * t, a.y + dy * t}, radius)) return false;
    }
    return true;
}

bool ghostTouchesPlayer(const BasementGrid& grid, GhostPoint ghost, GhostPoint player) {
    return lengthOf(ghost.x - player.x, ghost.y - player.y) <= ghostTouchDistance &&
           isSegmentClear(grid, ghost, player, 0.02f);
}

bool ghostSweptContact(const BasementGrid& grid, GhostPoint ghost, GhostPoint playerBefore, GhostPoint playerNow) {
    const float dx = playerNow.x - playerBefore.x;
    const float dy = playerNow.y - playerBefore.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquared > 0.0f) {
        t = std::clamp(((ghost.x - playerBefore.x) * dx + (ghost.y - playerBefore.y) * dy) / lengthSquared, 0.0f, 1.0f);
    }
    return ghostTouchesPlayer(grid, ghost, {playerBefore.x + t * dx, playerBefore.y + t * dy});
}

void buildDistanceField(GhostDistanceField& field, const BasementGrid& grid, GhostPoint position) {
    const auto startX = static_cast<std::int32_t>(std::floor(position.x));
    const auto startY = static_cast<std::int32_t>(std::floor(position.y));
    if (field.grid == &grid && field.startX == startX && field.startY == startY) return;
    field.grid = &grid;
    field.startX = startX;
    field.startY = startY;
    field.cells.fill(-1);
    if (!isWalkableCell(grid, startX, startY)) return;
    std::array<std::int32_t, basementCellCount> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    const std::int32_t start = startY * basementMapWidth + startX;
    field.cells[static_cast<std::size_t>(start)] = 0;
    queue[tail++] = start;
    constexpr int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    while (head < tail) {
        const std::int32_t at = queue[head++];
        const int x = at % basementMapWidth;
        const int y = at / basementMapWidth;
        const std::int32_t value = field.cells[static_cast<std::size_t>(at)];
        for (const auto& offset : offsets) {
            const int nx = x + offset[0];
            const int ny = y + offset[1];
            if (!isWalkableCell(grid, nx, ny)) continue;
            const std::int32_t index = ny * basementMapWidth + nx;
            if (field.cells[static_cast<std::size_t>(index)] != -1) continue;
            field.cells[static_cast<std::size_t>(index)] = value + 1;
            queue[tail++] = index;
        }
    }
}

std::optional<GhostPoint> chooseGhostSpawn(GhostDistanceField& field, const BasementGrid& grid, GhostPoint player,
                                           float viewAngle) {
    buildDistanceField(field, grid, player);
    const float backX = -std::cos(viewAngle);
    const float backY = -std::sin(viewAngle);
    std::optional<GhostPoint> best;
    float bestScore = 1e9f;
    for (int y = 0; y < basementMapHeight; ++y) {
        for (int x = 0; x < basementMapWidth; ++x) {
            const std::int32_t steps = fieldAt(field, x, y);
            if (steps < 7 || steps > 14) continue;
            const GhostPoint centre = cellCentre(x, y);
            const GhostPoint candidate{centre.x + 0.25f * backX, centre.y + 0.25f * backY};
            const float rx = candidate.x - player.x;
            const float ry = candidate.y - player.y;
            const float length = lengthOf(rx, ry);
            const float projection = rx * backX + ry * backY;
            if (projection < 0.15f || length < 6.0f || length > 12.0f) continue;
            if (!isCircleClear(grid, candidate, ghostClearance)) continue;
            const float score = 2.0f * (1.0f - projection / length) + std::fabs(length - 8.0f) +
                                0.3f * std::fabs(static_cast<float>(steps) - 8.0f);
            if (score < bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
    }
    return best;
}

GhostPoint stepGhost(GhostDistanceField& field, const BasementGrid& grid, GhostPoint ghost, GhostPoint player,
                     float length) {
    buildDistanceField(field, grid, player);
    const int subSteps = std::max(1, static_cast<int>(std::ceil(length / subStepLength)));
    float remaining = length;
    GhostPoint position = ghost;
    for (int taken = 0; taken < subSteps && remaining > epsilon; ++taken) {
        GhostPoint target = player;
        if (!isSegmentClear(grid, position, player, ghostClearance)) {
            const int cellX = static_cast<int>(std::floor(position.x));
            const int cellY = static_cast<int>(std::floor(position.y));
            if (!isWalkableCell(grid, cellX, cellY) || fieldAt(field, cellX, cellY) == -1) break;
            target = cellCentre(cellX, cellY);
            std::int32_t best = fieldAt(field, cellX, cellY);
            constexpr int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& offset : offsets) {
                const int nx = cellX + offset[0];
                const int ny = cellY + offset[1];
                if (!isWalkableCell(grid, nx, ny)) continue;
                const std::int32_t value = fieldAt(field, nx, ny);
                if (value >= 0 && value < best) {
                    best = value;
                    target = cellCentre(nx, ny);
                }
            }
            if (!isSegmentClear(grid, position, target, ghostClearance)) target = cellCentre(cellX, cellY);
        }
        const float dx = target.x - position.x;
        const float dy = target.y - position.y;
        const float distance = lengthOf(dx, dy);
        if (distance < epsilon) break;
        const float step = std::min({remaining, subStepLength, distance});
        const GhostPoint candidate{position.x + dx / distance * step, position.y + dy / distance * step};
        if (!isCircleClear(grid, candidate, ghostClearance)) break;
        position = candidate;
        remaining -= step;
    }
    return position;
}

float ghostFade(double elapsed, double start) {
    const double t = std::clamp((elapsed - start) / 0.35, 0.0, 1.0);
    return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

}  // namespace tavrin
