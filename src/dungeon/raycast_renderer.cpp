#include "dungeon/raycast_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/config.h"
#include "core/saturating_cast.h"
#include "dungeon/basement_map.h"
#include "dungeon/cast_ray.h"
#include "dungeon/dungeon_platform.h"
#include "dungeon/ghost_billboard.h"
#include "dungeon/map_edges.h"
#include "dungeon/map_overlay.h"
#include "dungeon/material_rows.h"
#include "dungeon/megatexture_cache.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"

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

// Shades are truncated toward zero as the shaders do. A plain cast, so that
// the row loops compile to vector code: every shade is a byte times a light
// of at most 1 times a falloff, and the settings keep the falloff from 0 to
// 101 and every distance finite (see raycastScaleRange), so a shade stays far
// inside an int.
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

// The first row r in first .. end - 1 for which passed(r) holds, or end; the
// test must fail for every row before some row and hold for every row from
// it on.
template <class Test>
int firstRow(int first, int end, Test passed) {
    while (first < end) {
        const int middle = first + (end - first) / 2;
        if (passed(middle)) {
            end = middle;
        } else {
            first = middle + 1;
        }
    }
    return first;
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

    // The rows fall into runs, top to bottom: ceiling, the wall's top row
    // blending into the ceiling, the wall, its bottom row blending into the
    // floor, then floor. Each test that ends a run moves only one way as the
    // rows go down (the row centres grow and are compared with fixed
    // values), so the first row past it is found by halving the rows.
    const int rows = frame.height;
    const auto rowCentre = [](int r) { return static_cast<float>(r) + 0.5f; };
    const int wallTop = firstRow(0, rows, [&](int r) { return !(rowCentre(r) < (hit.hitWall ? drawStart : halfH)); });
    int blendTopEnd = wallTop;
    int insideEnd = wallTop;
    int wallEnd = wallTop;
    if (hit.hitWall) {
        // Past the wall's end: no more wall rows.
        wallEnd = firstRow(wallTop, rows, [&](int r) { return rowCentre(r) > drawEnd; });
        blendTopEnd = firstRow(wallTop, wallEnd, [&](int r) { return !(rowCentre(r) < drawStart + 1.0f); });
        insideEnd = firstRow(blendTopEnd, wallEnd, [&](int r) { return rowCentre(r) > drawEnd - 1.0f; });
    }
    // The floor's bytes are read from here on: the bottom blend and the floor.
    const int floorFrom = hit.hitWall ? insideEnd : wallTop;

    // The planes' light where the ceiling or the floor shows (not behind the
    // wall), then the inputs of the materials that show, then the materials
    // of all those rows at once.
    PlaneRows planes;
    planes.halfH = halfH;
    planes.visualScale = frame.visualScale;
    planes.tanGuard = tanGuard;
    planes.cosCorr = hit.cosCorr;
    planes.torchRange = frame.torchRange;
    planeRows(planes, sums.planeDistance.data(), sums.planeLight.data(), 0, blendTopEnd);
    planeRows(planes, sums.planeDistance.data(), sums.planeLight.data(), floorFrom, rows);

    // Floor below the horizon with light enough to show; the light only grows
    // towards the bottom there, so these rows run to the bottom. Floor in the
    // dark is 0 whatever its grey.
    const float* light = sums.planeLight.data();
    const float* distance = sums.planeDistance.data();
    const int litFloor = firstRow(floorFrom, rows, [&](int r) {
        return rowCentre(r) > halfH && light[r] > 0.0f && !(light[r] * brightestFloor < 1.0f);
    });
    const int floorCount = rows - litFloor;
    float* floorX = sums.floorX.data();
    float* floorY = sums.floorY.data();
    float* floorFootprint = sums.floorFootprint.data();
    // The loops below are written with plain choices between values, which
    // the compiler turns into vector code; each is std::max or std::clamp.
    for (int k = 0; k < floorCount; ++k) {
        const int r = litFloor + k;
        floorX[k] = frame.px + dirX * distance[r];
        floorY[k] = frame.py + dirY * distance[r];
        const float below = rowCentre(r) - halfH;
        floorFootprint[k] = distance[r] / (below < 1.0f ? 1.0f : below);
    }
    quietFloorRows(floorX, floorY, floorFootprint, sums.floorGrey.data(), floorCount);
    int* floorBytes = sums.floorByte.data();
    std::fill(floorBytes + floorFrom, floorBytes + litFloor, 0);
    const float* floorGrey = sums.floorGrey.data();
    for (int k = 0; k < floorCount; ++k) {
        floorBytes[litFloor + k] = truncated(255.0f * floorGrey[k] * light[litFloor + k]);
    }

    const int wallFirst = wallTop;
    if (hit.hitWall && !corner && !wallDark) {
        const int wallCount = wallEnd - wallTop;
        float* wallY = sums.wallY.data();
        const float span = std::max(1.0f, drawEnd - drawStart);
        for (int k = 0; k < wallCount; ++k) {
            const float up = (rowCentre(wallTop + k) - drawStart) / span;
            const float low = up < 0.0f ? 0.0f : up;
            wallY[k] = (1.0f < low ? 1.0f : low) * wallH;
        }
        foundationStoneRows(faceU, wallY, wallFootprint, sums.wallGrey.data(), wallCount);
    }

    // Then the rows, run by run, in plain loops.
    float* red = sums.red.data();
    float* green = sums.green.data();
    float* blue = sums.blue.data();
    const float* falloff = sums.falloff.data();
    for (int k = 0; k < wallTop; ++k) {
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
        for (int r = wallTop; r < blendTopEnd; ++r) {
            const float yf = rowCentre(r);
            const float planeLight = light[r];
            const float wall = static_cast<float>(wallByteOf(r));
            const float t = std::clamp(yf - drawStart, 0.0f, 1.0f);
            red[r] += static_cast<float>(truncated((1.0f - t) * (35.0f * planeLight) + t * wall)) * falloff[r];
            green[r] += static_cast<float>(truncated((1.0f - t) * (28.0f * planeLight) + t * wall)) * falloff[r];
            blue[r] += static_cast<float>(truncated((1.0f - t) * (42.0f * planeLight) + t * wall)) * falloff[r];
        }
        if (wallDark) {
            // Nothing to add: every byte is 0.
        } else if (corner) {
            const float wall = static_cast<float>(truncated(88.0f * wallLight));
            for (int k = blendTopEnd; k < insideEnd; ++k) {
                const float shade = wall * falloff[k];
                red[k] += shade;
                green[k] += shade;
                blue[k] += shade;
            }
        } else {
            const float* grey = sums.wallGrey.data() + (blendTopEnd - wallFirst);
            for (int k = blendTopEnd; k < insideEnd; ++k) {
                const float shade =
                    static_cast<float>(truncated(255.0f * grey[k - blendTopEnd] * wallLight)) * falloff[k];
                red[k] += shade;
                green[k] += shade;
                blue[k] += shade;
            }
        }
        // The bottom row blends into the floor.
        for (int r = insideEnd; r < wallEnd; ++r) {
            const float t = std::clamp(drawEnd - rowCentre(r), 0.0f, 1.0f);
            const float wall = static_cast<float>(wallByteOf(r));
            const float shade =
                static_cast<float>(truncated((1.0f - t) * static_cast<float>(floorBytes[r]) + t * wall)) * falloff[r];
            red[r] += shade;
            green[r] += shade;
            blue[r] += shade;
        }
    }
    for (int k = wallEnd; k < rows; ++k) {
        const float shade = static_cast<float>(floorBytes[k]) * falloff[k];
        red[k] += shade;
        green[k] += shade;
        blue[k] += shade;
    }
}

// The column's averaged sums as pixels down the frame: each channel
// (int)min(sum / samples, 255) cut to its low byte, alpha 255. Four rows at a
// time where the processor has SSE2, with the same operations.
void storeColumn(const ColumnSums& sums, float inverseSamples, std::uint8_t* out, std::uint64_t pitch, int height) {
    const float* blue = sums.blue.data();
    const float* green = sums.green.data();
    const float* red = sums.red.data();
    int r = 0;
#if defined(__SSE2__)
    const __m128 inverse = _mm_set1_ps(inverseSamples);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    // _mm_min_ps(top, v) is top < v ? top : v, as std::min(v, top) is.
    const auto channel = [&](const float* sum) {
        return _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(top, _mm_mul_ps(_mm_loadu_ps(sum), inverse))), lowByte);
    };
    for (; r + 4 <= height; r += 4) {
        __m128i four = _mm_or_si128(channel(blue + r), _mm_slli_epi32(channel(green + r), 8));
        four = _mm_or_si128(four, _mm_slli_epi32(channel(red + r), 16));
        four = _mm_or_si128(four, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
        for (int k = 0; k < 4; ++k, out += pitch) {
            const auto pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(four));
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                                           static_cast<std::uint8_t>(pixel >> 16), 255};
            std::memcpy(out, bytes, 4);
            four = _mm_srli_si128(four, 4);
        }
    }
#endif
    // The rows the vector path leaves (all of them without SSE2), with the
    // vector path's bytes for any sum: one below an int's range or not a
    // number gives 0, the low byte of the 0x80000000 the vector conversion
    // gives for it.
    for (; r < height; ++r, out += pitch) {
        const auto row = static_cast<std::size_t>(r);
        out[0] = static_cast<std::uint8_t>(saturatingCast<int>(std::min(blue[row] * inverseSamples, 255.0f)));
        out[1] = static_cast<std::uint8_t>(saturatingCast<int>(std::min(green[row] * inverseSamples, 255.0f)));
        out[2] = static_cast<std::uint8_t>(saturatingCast<int>(std::min(red[row] * inverseSamples, 255.0f)));
        out[3] = 255;
    }
}

std::uint32_t displayedFps(double fps) {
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
        storeColumn(sums, inverseSamples, pixels + static_cast<std::uint64_t>(c) * 4, pitch, height);
    }
}

StripPlan raycastStripPlan(int width, unsigned hardwareThreads) {
    return stripPlan(width, hardwareThreads, raycastStripsPerThread, raycastMinimumStrip);
}

void renderRaycastView(const RaycastView& view, std::uint8_t* pixels, std::uint64_t pitch, int width, int height,
                       ColumnRenderer columns) {
    const BasementGrid* maze = basementGridOf(view.maze);
    if (maze == nullptr) return;
    const BasementGrid& grid = *maze;
    const RaycastPlayer& player = view.player;
    const int samples = supersampleForResolution(raycastSettings.supersample, width, height);
    const StripPlan plan = raycastStripPlan(width, std::thread::hardware_concurrency());
    renderPool.runStrips(plan.workers, plan.strips, [&](int strip) {
        const StripRange range = stripRange(plan, width, strip);
        if (range.first < range.end) columns(grid, player, pixels, pitch, width, height, samples, range.first, range.end);
    });

    drawGhostBillboard(&grid, player, pixels, static_cast<std::size_t>(pitch), width, height);
    drawCentreDot(pixels, pitch, width, height);
    drawMapOverlay(view, pixels, static_cast<std::size_t>(pitch), width, height);
    drawFpsOverlay(view.constants.measuredFPS, pixels, pitch, width, height);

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

void drawFpsOverlay(double measuredFps, std::uint8_t* pixels, std::uint64_t pitch, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const std::uint32_t fps = displayedFps(measuredFps);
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
