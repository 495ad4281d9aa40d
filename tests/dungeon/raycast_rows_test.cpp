// The dungeon view's columns against the rule they follow, written out row by
// row in the plainest way: each row on its own, the plain material routines,
// nothing skipped or shared. The renderer works rows in runs, several at a
// time, and leaves out what cannot show; its bytes must be these.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dungeon/basement_map.h"
#include "dungeon/cast_ray.h"
#include "dungeon/material_rows.h"
#include "dungeon/raycast_renderer.h"
#include "dungeon/raycast_settings.h"
#include "dungeon_test_support.h"
#include "engine/engine_state.h"

namespace tavrin {
namespace {

struct Sums {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    std::vector<float> falloff;
};

// What every column of a frame shares.
struct FrameShape {
    const BasementGrid* grid = nullptr;
    float px = 0.0f;
    float py = 0.0f;
    float angle = 0.0f;
    float tanHalf = 1.0f;
    float visualScale = 3.0f;
    float torchRange = 6.0f;
    int width = 0;
    int height = 0;
    float halfW = 0.0f;
    float halfH = 0.0f;
};

int truncated(float value) { return static_cast<int>(value); }

// A vertical line where the walls turn: the grid vertex nearest along the hit
// face, when it is a geometric corner, projected onto this column.
bool cornerColumn(const FrameShape& frame, const RayHit& hit, int column) {
    const int endpoint = hit.wallX < 0.5f ? 0 : 1;
    int vx = 0;
    int vy = 0;
    if ((hit.cardinalSide & 1) == 1) {
        vx = hit.cell.x + (hit.cardinalSide == 1 ? 1 : 0);
        vy = hit.cell.y + endpoint;
    } else {
        vx = hit.cell.x + endpoint;
        vy = hit.cell.y + (hit.cardinalSide == 2 ? 1 : 0);
    }
    const BasementGrid& grid = *frame.grid;
    const bool q1 = isSolidCell(grid, vx - 1, vy - 1);
    const bool q2 = isSolidCell(grid, vx, vy - 1);
    const bool q3 = isSolidCell(grid, vx - 1, vy);
    const bool q4 = isSolidCell(grid, vx, vy);
    const int solid = int{q1} + int{q2} + int{q3} + int{q4};
    if (!(solid == 1 || solid == 3 || (solid == 2 && q1 == q4))) return false;
    const float rx = static_cast<float>(vx) - frame.px;
    const float ry = static_cast<float>(vy) - frame.py;
    const float cosA = std::cos(frame.angle);
    const float sinA = std::sin(frame.angle);
    const float depth = rx * cosA + ry * sinA;
    if (!(depth > 0.001f)) return false;
    const float lateral = -rx * sinA + ry * cosA;
    const float projected = frame.halfW + frame.halfW * lateral / (depth * frame.tanHalf);
    return std::floor(projected) == static_cast<float>(column);
}

// One ray's column added into the sums, weighted by the screen falloff.
void shadeColumn(const FrameShape& frame, int column, const RayHit& hit, float dirX, float dirY, Sums& sums) {
    const float halfH = frame.halfH;
    const float tanGuard = std::max(frame.tanHalf, 0.001f);
    float drawStart = 0.0f;
    float drawEnd = 0.0f;
    float wallLight = 1.0f;
    float faceU = 0.0f;
    float wallH = 0.0f;
    float wallFootprint = 0.0f;
    bool corner = false;
    if (hit.hitWall) {
        const float perp = std::max(hit.distance * hit.cosCorr / frame.visualScale, 0.01f);
        const float lineHeight = static_cast<float>(frame.height) / (perp * tanGuard);
        drawStart = halfH - lineHeight / 2.0f;
        drawEnd = halfH + lineHeight / 2.0f;
        wallLight = basementLight(hit.distance, frame.torchRange);
        corner = cornerColumn(frame, hit, column);
        float wx = 0.0f;
        float wy = 0.0f;
        if ((hit.cardinalSide & 1) == 1) {
            wx = static_cast<float>(hit.cell.x) + (hit.cardinalSide == 1 ? 1.0f : 0.0f);
            wy = static_cast<float>(hit.cell.y) + hit.wallX;
        } else {
            wx = static_cast<float>(hit.cell.x) + hit.wallX;
            wy = static_cast<float>(hit.cell.y) + (hit.cardinalSide == 2 ? 1.0f : 0.0f);
        }
        faceU = wx + wy;  // faces meeting at a corner share the stone seam
        wallH = 2.0f * frame.visualScale;
        wallFootprint =
            std::max(wallH / std::max(1.0f, drawEnd - drawStart), hit.distance * frame.tanHalf / frame.halfW);
    }

    for (int r = 0; r < frame.height; ++r) {
        const float yf = static_cast<float>(r) + 0.5f;
        const float f = sums.falloff[static_cast<std::size_t>(r)];
        const bool insideWall = hit.hitWall && yf >= drawStart + 1.0f && yf <= drawEnd - 1.0f;
        int red = 0;
        int green = 0;
        int blue = 0;
        float ceilR = 0.0f;
        float ceilG = 0.0f;
        float ceilB = 0.0f;
        int floorByte = 0;
        if (!insideWall) {
            // The planes are needed only where they show or blend into the wall.
            const float planeDistance =
                halfH * frame.visualScale / (std::max(std::fabs(yf - halfH), 0.5f) * tanGuard * hit.cosCorr);
            const float planeLight = basementLight(planeDistance, frame.torchRange);
            ceilR = 35.0f * planeLight;
            ceilG = 28.0f * planeLight;
            ceilB = 42.0f * planeLight;
            if (yf > halfH && planeLight > 0.0f && (!hit.hitWall || yf >= drawEnd - 1.0f)) {
                const float worldX = frame.px + dirX * planeDistance;
                const float worldY = frame.py + dirY * planeDistance;
                const float footprint = planeDistance / std::max(yf - halfH, 1.0f);
                floorByte = truncated(255.0f * quietFloor(worldX, worldY, footprint) * planeLight);
            }
        }
        if (!hit.hitWall) {
            if (yf < halfH) {
                red = truncated(ceilR);
                green = truncated(ceilG);
                blue = truncated(ceilB);
            } else {
                red = green = blue = floorByte;
            }
        } else if (yf < drawStart) {
            red = truncated(ceilR);
            green = truncated(ceilG);
            blue = truncated(ceilB);
        } else if (yf > drawEnd) {
            red = green = blue = floorByte;
        } else {
            const float v = std::clamp((yf - drawStart) / std::max(1.0f, drawEnd - drawStart), 0.0f, 1.0f);
            const float grey = corner ? 88.0f : 255.0f * foundationStone(faceU, v * wallH, wallFootprint);
            const int wallByte = truncated(grey * wallLight);
            const float wall = static_cast<float>(wallByte);
            if (yf < drawStart + 1.0f) {
                const float t = std::clamp(yf - drawStart, 0.0f, 1.0f);
                red = truncated((1.0f - t) * ceilR + t * wall);
                green = truncated((1.0f - t) * ceilG + t * wall);
                blue = truncated((1.0f - t) * ceilB + t * wall);
            } else if (yf > drawEnd - 1.0f) {
                const float t = std::clamp(drawEnd - yf, 0.0f, 1.0f);
                red = green = blue = truncated((1.0f - t) * static_cast<float>(floorByte) + t * wall);
            } else {
                red = green = blue = wallByte;
            }
        }
        const auto row = static_cast<std::size_t>(r);
        sums.red[row] += static_cast<float>(red) * f;
        sums.green[row] += static_cast<float>(green) * f;
        sums.blue[row] += static_cast<float>(blue) * f;
    }
}

void referenceColumns(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels, std::uint64_t pitch,
                   int width, int height, int samples, int x0, int x1) {
    if (pixels == nullptr || width <= 0 || height <= 0 || samples <= 0) return;
    FrameShape frame;
    frame.grid = &grid;
    frame.px = player.x;
    frame.py = player.y;
    frame.angle = player.angle;
    frame.tanHalf = std::tan(0.5f * effectiveFov(player.fov, raycastSettings.fovMul));
    frame.visualScale = raycastSettings.visualScale;
    frame.torchRange = raycastSettings.torchRange;
    frame.width = width;
    frame.height = height;
    frame.halfW = 0.5f * static_cast<float>(width);
    frame.halfH = 0.5f * static_cast<float>(height);
    const float maxRadius = std::sqrt(frame.halfW * frame.halfW + frame.halfH * frame.halfH);
    const float falloffMul = raycastSettings.falloffMul;
    const float inverseSamples = 1.0f / static_cast<float>(samples);

    // The count as a size known to be positive (checked above): an int count
    // lets the compiler assume a negative one reaching the fill.
    const auto rows = static_cast<std::size_t>(height);
    Sums sums;
    sums.red.resize(rows);
    sums.green.resize(rows);
    sums.blue.resize(rows);
    sums.falloff.resize(rows);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    for (int c = x0; c < x1; ++c) {
        const float dx = static_cast<float>(c) - frame.halfW;
        for (int r = 0; r < height; ++r) {
            const float dy = static_cast<float>(r) + 0.5f - frame.halfH;
            sums.falloff[static_cast<std::size_t>(r)] =
                std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / maxRadius * falloffMul);
        }
        std::fill_n(sums.red.begin(), rows, 0.0f);
        std::fill_n(sums.green.begin(), rows, 0.0f);
        std::fill_n(sums.blue.begin(), rows, 0.0f);
        for (int s = 0; s < samples; ++s) {
            const float camX =
                2.0f * (static_cast<float>(c) + (static_cast<float>(s) + 0.5f) / static_cast<float>(samples)) /
                    static_cast<float>(width) -
                1.0f;
            const float viewX = camX * frame.tanHalf;
            const float rayAngle = frame.angle + std::atan(viewX);
            const float dirX = std::cos(rayAngle);
            const float dirY = std::sin(rayAngle);
            RayHit hit = castRay(grid, frame.px, frame.py, dirX, dirY);
            hit.cosCorr = 1.0f / std::sqrt(viewX * viewX + 1.0f);
            shadeColumn(frame, c, hit, dirX, dirY, sums);
        }
        std::uint8_t* out = pixels + static_cast<std::uint64_t>(c) * 4;
        for (int r = 0; r < height; ++r, out += pitch) {
            const auto row = static_cast<std::size_t>(r);
            out[0] = static_cast<std::uint8_t>(truncated(std::min(sums.blue[row] * inverseSamples, 255.0f)));
            out[1] = static_cast<std::uint8_t>(truncated(std::min(sums.green[row] * inverseSamples, 255.0f)));
            out[2] = static_cast<std::uint8_t>(truncated(std::min(sums.red[row] * inverseSamples, 255.0f)));
            out[3] = 255;
        }
    }
}

class RaycastRows : public testing::DungeonTest {
protected:
    void TearDown() override {
        materialPath = saved;
        DungeonTest::TearDown();
    }
    MaterialPath saved = materialPath;
};

TEST_F(RaycastRows, EveryColumnIsTheRowByRowRulesPicture) {
    // Near walls with their fine detail and mortar, far walls in the dark,
    // corners, open floor and gaps; one sample and four; the falloff on and
    // off; a light range short enough to darken the floor near by.
    const float north = -std::numbers::pi_v<float> / 2.0f;
    std::vector<RaycastPlayer> poses = {{29.5f, 107.5f, north, 1.0472f},
                                        {2.5f, 106.5f, north, 1.0472f},
                                        {29.5f, 9.35f, north, 1.0472f},
                                        {29.5f, 107.5f, north + 2.5f, 1.0472f}};
    std::mt19937 random(4511);
    std::uniform_real_distribution<float> x(0.5f, 40.0f);
    std::uniform_real_distribution<float> y(0.5f, 120.0f);
    std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
    for (int n = 0; n < 6; ++n) poses.push_back({x(random), y(random), angle(random), 1.0472f});
    const struct {
        int width;
        int height;
        int samples;
        float falloffMul;
        float torchRange;
    } shapes[] = {{160, 90, 1, 0.0f, 6.0f}, {120, 241, 4, 0.85f, 6.0f}, {201, 100, 2, 0.5f, 1.5f}};
    for (const MaterialPath path : {MaterialPath::scalar, MaterialPath::vector}) {
        materialPath = path;
        for (const auto& shape : shapes) {
            raycastSettings = RaycastSettings{};
            raycastSettings.falloffMul = shape.falloffMul;
            raycastSettings.torchRange = shape.torchRange;
            for (const RaycastPlayer& player : poses) {
                SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height << " pose " << player.x
                                                  << ", " << player.y << " facing " << player.angle);
                const std::uint64_t pitch = std::uint64_t(shape.width) * 4;
                std::vector<std::uint8_t> expected(pitch * shape.height, 3);
                std::vector<std::uint8_t> drawn(pitch * shape.height, 3);
                referenceColumns(basementMap, player, expected.data(), pitch, shape.width, shape.height,
                                 shape.samples, 0, shape.width);
                renderColumns(basementMap, player, drawn.data(), pitch, shape.width, shape.height, shape.samples, 0,
                              shape.width);
                ASSERT_EQ(drawn, expected);
            }
        }
    }
}

}  // namespace
}  // namespace tavrin
