#include "dungeon/raycast_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/cast_ray.h"
#include "dungeon/dungeon_platform.h"
#include "dungeon/explored_map.h"
#include "dungeon/ghost_billboard.h"
#include "dungeon/map_edges.h"
#include "dungeon/map_overlay.h"
#include "dungeon/material_rows.h"
#include "dungeon/megatexture_cache.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"
#include "engine/engine_state.h"

namespace tavrin {

namespace {

// Strips of a frame's columns per thread, and their narrowest width.
constexpr int raycastStripsPerThread = 4;
constexpr int raycastMinimumStrip = 4;

// The title shows the dungeon's line since the last frame drawn here.
bool dungeonTitleShown = false;

// Each thread that renders columns keeps its sums (and the column's screen
// falloff) across frames, with what one ray's rows hand from pass to pass: a
// frame allocates nothing once they are grown.
struct ColumnSums {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    std::vector<float> falloff;
    std::vector<float> planeDistance;  // per row
    std::vector<float> planeLight;     // per row
    std::vector<int> floorByte;     // per row, 0 where no floor shows
    std::vector<int> floorRow;      // the rows whose floor material is needed
    std::vector<float> floorX;
    std::vector<float> floorY;
    std::vector<float> floorFootprint;
    std::vector<float> floorGrey;
    std::vector<float> wallY;  // the wall rows' height up the face, from the first wall row
    std::vector<float> wallGrey;

    void reserveRows(int height) {
        const auto rows = static_cast<std::size_t>(height);
        if (red.size() >= rows) return;
        for (std::vector<float>* v : {&red, &green, &blue, &falloff, &planeDistance, &planeLight, &floorX, &floorY,
                                      &floorFootprint, &floorGrey, &wallY, &wallGrey}) {
            v->resize(rows);
        }
        floorByte.resize(rows);
        floorRow.resize(rows);
    }
};

thread_local ColumnSums columnSums;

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
void shadeColumn(const FrameShape& frame, int column, const RayHit& hit, float dirX, float dirY, ColumnSums& sums) {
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

    // A wall too far in the dark for its brightest stone to reach one step.
    const bool wallDark = hit.hitWall && wallLight * brightestStone < 1.0f;

    // First the planes' light of every row and the inputs of the materials
    // that show; then the materials of all those rows at once; then the rows.
    PlaneRows planes;
    planes.halfH = halfH;
    planes.visualScale = frame.visualScale;
    planes.tanGuard = tanGuard;
    planes.cosCorr = hit.cosCorr;
    planes.torchRange = frame.torchRange;
    planeRows(planes, sums.planeDistance.data(), sums.planeLight.data(), frame.height);
    int floorCount = 0;
    int wallFirst = frame.height;
    int wallCount = 0;
    for (int r = 0; r < frame.height; ++r) {
        const auto row = static_cast<std::size_t>(r);
        const float yf = static_cast<float>(r) + 0.5f;
        const bool insideWall = hit.hitWall && yf >= drawStart + 1.0f && yf <= drawEnd - 1.0f;
        sums.floorByte[row] = 0;
        if (!insideWall) {
            // The floor is needed only where it shows or blends into the wall.
            const float planeDistance = sums.planeDistance[row];
            const float planeLight = sums.planeLight[row];
            // Floor in the dark is 0 whatever its grey.
            if (yf > halfH && planeLight > 0.0f && (!hit.hitWall || yf >= drawEnd - 1.0f) &&
                !(planeLight * brightestFloor < 1.0f)) {
                const auto k = static_cast<std::size_t>(floorCount++);
                sums.floorRow[k] = r;
                sums.floorX[k] = frame.px + dirX * planeDistance;
                sums.floorY[k] = frame.py + dirY * planeDistance;
                sums.floorFootprint[k] = planeDistance / std::max(yf - halfH, 1.0f);
            }
        }
        if (hit.hitWall && !corner && !wallDark && !(yf < drawStart) && !(yf > drawEnd)) {
            if (wallCount == 0) wallFirst = r;
            const float v = std::clamp((yf - drawStart) / std::max(1.0f, drawEnd - drawStart), 0.0f, 1.0f);
            sums.wallY[static_cast<std::size_t>(wallCount++)] = v * wallH;
        }
    }
    quietFloorRows(sums.floorX.data(), sums.floorY.data(), sums.floorFootprint.data(), sums.floorGrey.data(),
                   floorCount);
    for (int k = 0; k < floorCount; ++k) {
        const auto row = static_cast<std::size_t>(sums.floorRow[static_cast<std::size_t>(k)]);
        sums.floorByte[row] = truncated(255.0f * sums.floorGrey[static_cast<std::size_t>(k)] * sums.planeLight[row]);
    }
    foundationStoneRows(faceU, sums.wallY.data(), wallFootprint, sums.wallGrey.data(), wallCount);

    // Then the rows, top to bottom: ceiling, wall, floor. Each test below
    // moves only one way as the rows go down, so the runs hold exactly the
    // rows that pass it, and the long runs are plain loops.
    const int rows = frame.height;
    float* red = sums.red.data();
    float* green = sums.green.data();
    float* blue = sums.blue.data();
    const float* falloff = sums.falloff.data();
    const float* light = sums.planeLight.data();
    const int* floorBytes = sums.floorByte.data();
    const auto rowCentre = [](int r) { return static_cast<float>(r) + 0.5f; };
    const float ceilingEnd = hit.hitWall ? drawStart : halfH;
    int r = 0;
    const int ceilingFirst = r;
    while (r < rows && rowCentre(r) < ceilingEnd) ++r;
    for (int k = ceilingFirst; k < r; ++k) {
        const float planeLight = light[k];
        red[k] += static_cast<float>(truncated(35.0f * planeLight)) * falloff[k];
        green[k] += static_cast<float>(truncated(28.0f * planeLight)) * falloff[k];
        blue[k] += static_cast<float>(truncated(42.0f * planeLight)) * falloff[k];
    }
    if (hit.hitWall) {
        const auto wallByteOf = [&](int k) {
            if (wallDark) return 0;
            const float grey = corner ? 88.0f : 255.0f * sums.wallGrey[static_cast<std::size_t>(k - wallFirst)];
            return truncated(grey * wallLight);
        };
        // The top row blends into the ceiling.
        for (; r < rows && !(rowCentre(r) > drawEnd) && rowCentre(r) < drawStart + 1.0f; ++r) {
            const float yf = rowCentre(r);
            const float planeLight = light[r];
            const float wall = static_cast<float>(wallByteOf(r));
            const float t = std::clamp(yf - drawStart, 0.0f, 1.0f);
            red[r] += static_cast<float>(truncated((1.0f - t) * (35.0f * planeLight) + t * wall)) * falloff[r];
            green[r] += static_cast<float>(truncated((1.0f - t) * (28.0f * planeLight) + t * wall)) * falloff[r];
            blue[r] += static_cast<float>(truncated((1.0f - t) * (42.0f * planeLight) + t * wall)) * falloff[r];
        }
        const int insideFirst = r;
        while (r < rows && !(rowCentre(r) > drawEnd) && !(rowCentre(r) > drawEnd - 1.0f)) ++r;
        if (wallDark) {
            // Nothing to add: every byte is 0.
        } else if (corner) {
            const float wall = static_cast<float>(truncated(88.0f * wallLight));
            for (int k = insideFirst; k < r; ++k) {
                const float shade = wall * falloff[k];
                red[k] += shade;
                green[k] += shade;
                blue[k] += shade;
            }
        } else {
            const float* grey = sums.wallGrey.data() + (insideFirst - wallFirst);
            for (int k = insideFirst; k < r; ++k) {
                const float shade =
                    static_cast<float>(truncated(255.0f * grey[k - insideFirst] * wallLight)) * falloff[k];
                red[k] += shade;
                green[k] += shade;
                blue[k] += shade;
            }
        }
        // The bottom row blends into the floor.
        for (; r < rows && !(rowCentre(r) > drawEnd); ++r) {
            const float t = std::clamp(drawEnd - rowCentre(r), 0.0f, 1.0f);
            const float wall = static_cast<float>(wallByteOf(r));
            const float shade =
                static_cast<float>(truncated((1.0f - t) * static_cast<float>(floorBytes[r]) + t * wall)) * falloff[r];
            red[r] += shade;
            green[r] += shade;
            blue[r] += shade;
        }
    }
    for (int k = r; k < rows; ++k) {
        const float shade = static_cast<float>(floorBytes[k]) * falloff[k];
        red[k] += shade;
        green[k] += shade;
        blue[k] += shade;
    }
}

std::uint32_t displayedFps() {
    const double fps = engineState.measuredFps;
    if (!(fps > 0.0)) return 0;
    if (fps >= 999.0) return 999;
    return static_cast<std::uint32_t>(std::lround(fps));
}

// 3 x 5 glyphs, bit (row * 3 + column), row 0 at the top: 0..9, F, P, S.
constexpr std::uint16_t fpsGlyphPattern[13] = {0x7B6F, 0x749A, 0x73E7, 0x79E7, 0x49ED, 0x79CF, 0x7BCF,
                                               0x4927, 0x7BEF, 0x79EF, 0x12CF, 0x12EB, 0x79CF};

void setDungeonTitle(const char* text) {
    if (dungeonPlatform.setWindowTitle == nullptr) return;
    dungeonPlatform.setWindowTitle(text);
    dungeonTitleShown = true;
}

}  // namespace

void renderColumns(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels, std::uint64_t pitch,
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
    ColumnSums& sums = columnSums;
    sums.reserveRows(height);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    for (int c = x0; c < x1; ++c) {
        const float dx = static_cast<float>(c) - frame.halfW;
        falloffRows(dx, frame.halfH, maxRadius, falloffMul, sums.falloff.data(), height);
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

StripPlan raycastStripPlan(int width, unsigned hardwareThreads) {
    return stripPlan(width, hardwareThreads, raycastStripsPerThread, raycastMinimumStrip);
}

void renderRaycastView(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels,
                       std::uint64_t pitch, int width, int height) {
    renderRaycastView(grid, player, pixels, pitch, width, height, renderColumns);
}

void renderRaycastView(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels,
                       std::uint64_t pitch, int width, int height, ColumnRenderer columns) {
    reloadRaycastSettings();
    updateExploredMap();
    const int samples = supersampleForResolution(raycastSettings.supersample, width, height);
    const StripPlan plan = raycastStripPlan(width, std::thread::hardware_concurrency());
    renderPool.runStrips(plan.workers, plan.strips, [&](int strip) {
        const StripRange range = stripRange(plan, width, strip);
        if (range.first < range.end) columns(grid, player, pixels, pitch, width, height, samples, range.first, range.end);
    });

    drawGhostBillboard(pixels, static_cast<std::size_t>(pitch), width, height);
    drawCentreDot(pixels, pitch, width, height);
    drawMapOverlay(pixels, static_cast<std::size_t>(pitch), width, height);
    drawFpsOverlay(pixels, pitch, width, height);

    const float ratio = raycastWallRatio(grid, player, width, height);
    const std::string title = raycastTitleText(static_cast<int>(mapEdges.size()), megatextureCache.tileCount,
                                               megatextureLoaded, ratio);
    setDungeonTitle(title.c_str());
}

void drawCentreDot(std::uint8_t* pixels, std::uint64_t pitch, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const int cx = width / 2;
    const int cy = height / 2;
    for (int dy = -1; dy <= 0; ++dy) {
        for (int dx = -1; dx <= 0; ++dx) {
            const int x = cx + dx;
            const int y = cy + dy;
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            std::uint8_t* p = pixels + static_cast<std::uint64_t>(y) * pitch + static_cast<std::uint64_t>(x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = 128;
        }
    }
}

void drawFpsOverlay(std::uint8_t* pixels, std::uint64_t pitch, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const std::uint32_t fps = displayedFps();
    constexpr int blank = -1;
    const int cells[7] = {10,
                          11,
                          12,
                          blank,
                          fps >= 100 ? static_cast<int>(fps / 100) : blank,
                          fps >= 10 ? static_cast<int>(fps / 10 % 10) : blank,
                          static_cast<int>(fps % 10)};
    const int scale = width >= 1200 ? 3 : 2;
    const int advance = 4 * scale;
    const int textWidth = 7 * advance - scale;
    const int startX = std::max(4, width - textWidth - 10);
    const int startY = 8;

    const int boxBottom = std::min(height, 5 * scale + 11);
    const int boxLeft = std::max(0, startX - 4);
    const int boxRight = std::min(width, startX + textWidth + 4);
    for (int y = 5; y < boxBottom; ++y) {
        std::uint8_t* row = pixels + static_cast<std::uint64_t>(y) * pitch;
        for (int x = boxLeft; x < boxRight; ++x) {
            std::uint8_t* p = row + static_cast<std::uint64_t>(x) * 4;
            p[0] = static_cast<std::uint8_t>(p[0] >> 2);
            p[1] = static_cast<std::uint8_t>(p[1] >> 2);
            p[2] = static_cast<std::uint8_t>(p[2] >> 2);
        }
    }

    for (int k = 0; k < 7; ++k) {
        if (cells[k] == blank) continue;
        const std::uint16_t pattern = fpsGlyphPattern[cells[k]];
        for (int gr = 0; gr < 5; ++gr) {
            for (int gc = 0; gc < 3; ++gc) {
                if (((pattern >> (gr * 3 + gc)) & 1) == 0) continue;
                for (int by = 0; by < scale; ++by) {
                    const int y = startY + gr * scale + by;
                    if (y < 0 || y >= height) continue;
                    for (int bx = 0; bx < scale; ++bx) {
                        const int x = startX + k * advance + gc * scale + bx;
                        if (x < 0 || x >= width) continue;
                        std::uint8_t* p = pixels + static_cast<std::uint64_t>(y) * pitch + static_cast<std::uint64_t>(x) * 4;
                        p[0] = p[1] = p[2] = p[3] = 255;
                    }
                }
            }
        }
    }
}

float raycastWallRatio(const BasementGrid& grid, const RaycastPlayer& player, int width, int height) {
    const RayHit hit = castRay(grid, player.x, player.y, std::cos(player.angle), std::sin(player.angle));
    const float d = std::max(hit.distance, 0.001f);
    const float wallPixels = static_cast<float>(height) / std::max(d / raycastSettings.visualScale, 0.01f);
    const float cellAngle = 2.0f * std::atan(0.5f / d);
    const float fov = effectiveFov(player.fov, raycastSettings.fovMul);
    const float cellPixels = static_cast<float>(width) * cellAngle / std::max(fov, 0.001f);
    return cellPixels > 0.0f ? wallPixels / cellPixels : 1.0f;
}

std::string raycastTitleText(int edgeCount, std::uint64_t tileCount, bool loaded, float ratio) {
    char text[256];
    std::snprintf(text, sizeof text, "tavrin  |  Edges: %d  Tiles: %llu %s  WH: 3.0  RecWH: %.2f", edgeCount,
                  static_cast<unsigned long long>(tileCount), loaded ? "loaded" : "not loaded",
                  static_cast<double>(ratio));
    return text;
}

void restoreWindowTitle() {
    if (!dungeonTitleShown) return;
    dungeonTitleShown = false;
    if (dungeonPlatform.setWindowTitle != nullptr) dungeonPlatform.setWindowTitle(std::string(appVersion).c_str());
}

}  // namespace tavrin
