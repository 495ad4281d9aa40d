#pragma once
// What a picture of the dungeon view must show, worked out on the processor
// from the maze, the constant block and castRay: where each column's wall
// starts and ends, the ceiling above it (the only tinted surface: walls and
// floor are grey), the floor below it (its exact shade), and the frame-rate
// digits in the top-right corner. Used on the texture the GPU program wrote
// and on captures of the game's window. Assumes one sample per pixel.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dungeon/cast_ray.h"
#include "render/raycast_view.h"

namespace tavrin::testing {

struct PixelRgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The picture to check: pixel (x, y) of a width x height image.
using PictureReader = std::function<PixelRgb(int x, int y)>;

struct ColumnWall {
    bool wall = false;
    float distance = 0.0f;       // along the ray, in cells: the light's distance
    float perpendicular = 0.0f;  // the distance the wall's height comes from
    float drawStart = 0.0f;
    float drawEnd = 0.0f;
};

inline float tanHalfFov(const RaycastConstants& c) { return std::tan(c.playerFOV * 0.5f * c.fovMul); }

// The wall of one column as the program projects it: the ray through the
// pixel centre, its perpendicular distance scaled by visualScale.
inline ColumnWall expectedColumnWall(const BasementGrid& grid, const RaycastConstants& c, int column) {
    const float tanHalf = tanHalfFov(c);
    const float camX = 2.0f * (static_cast<float>(column) + 0.5f) / static_cast<float>(c.screenWidth) - 1.0f;
    const float viewX = camX * tanHalf;
    const float rayAngle = c.playerAngle + std::atan(viewX);
    const RayHit hit = castRay(grid, c.playerX, c.playerY, std::cos(rayAngle), std::sin(rayAngle));
    ColumnWall wall;
    wall.wall = hit.hitWall;
    wall.distance = hit.distance;
    const float cosCorr = 1.0f / std::sqrt(1.0f + viewX * viewX);
    wall.perpendicular = std::max(hit.distance * cosCorr / c.visualScale, 0.01f);
    const float lineHeight = static_cast<float>(c.screenHeight) / (wall.perpendicular * std::max(tanHalf, 0.001f));
    const float halfH = static_cast<float>(c.screenHeight) * 0.5f;
    wall.drawStart = halfH - lineHeight / 2.0f;
    wall.drawEnd = halfH + lineHeight / 2.0f;
    return wall;
}

// The program's floor shading, step by step.
inline float floorHashOf(float x, float y) {
    std::uint32_t h = static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) * 374761393u +
                      static_cast<std::uint32_t>(static_cast<std::int32_t>(y)) * 668265263u + 1937u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>(h ^ (h >> 16)) / 4294967295.0f;
}

inline float floorNoiseOf(float x, float y) {
    const float ix = std::floor(x);
    const float iy = std::floor(y);
    float u = x - ix;
    float v = y - iy;
    u = u * u * (3.0f - 2.0f * u);
    v = v * v * (3.0f - 2.0f * v);
    const float a = floorHashOf(ix, iy);
    const float b = floorHashOf(ix + 1.0f, iy);
    const float cc = floorHashOf(ix, iy + 1.0f);
    const float d = floorHashOf(ix + 1.0f, iy + 1.0f);
    const float top = a + (b - a) * u;
    const float bottom = cc + (d - cc) * u;
    return top + (bottom - top) * v;
}

inline float smoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline float basementLightOf(float distance, float range) {
    const float d = std::max(distance, 0.0f);
    const float t = d / (std::max(range, 0.1f) * 0.9f);
    return 0.65f / ((1.0f + 0.035f * d) * (1.0f + t * t * t));
}

// The floor's byte value at a pixel below the horizon, dither and the
// darkening toward the corners included (all three channels carry it).
inline int expectedFloorByte(const RaycastConstants& c, int x, int y) {
    const float tanHalf = tanHalfFov(c);
    const float halfW = static_cast<float>(c.screenWidth) * 0.5f;
    const float halfH = static_cast<float>(c.screenHeight) * 0.5f;
    const float yf = static_cast<float>(y) + 0.5f;
    const float viewX = (2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(c.screenWidth) - 1.0f) * tanHalf;
    const float corr = 1.0f / std::sqrt(1.0f + viewX * viewX);
    const float planeDistance =
        halfH * c.visualScale / (std::max(std::fabs(yf - halfH), 0.5f) * std::max(tanHalf, 0.001f) * corr);
    const float planeLight = basementLightOf(planeDistance, c.torchRange);
    const float angle = c.playerAngle + std::atan(viewX);
    const float wx = c.playerX + std::cos(angle) * planeDistance;
    const float wy = c.playerY + std::sin(angle) * planeDistance;
    const float footprint = planeDistance / std::max(yf - halfH, 1.0f);
    const float detail = 1.0f - smoothStep(0.015f, 0.09f, footprint);
    const float grain = floorNoiseOf(9.0f * wx, 9.0f * wy) - 0.5f;
    const float flecks = smoothStep(0.72f, 0.9f, floorNoiseOf(43.0f * wx, 43.0f * wy)) * detail;
    float grey = (106.0f + 4.0f * grain - 5.0f * flecks) / 255.0f * planeLight;
    const float maxRadius = std::sqrt(halfW * halfW + halfH * halfH);
    const float dx = static_cast<float>(x) - halfW;
    const float dy = yf - halfH;
    grey *= std::max(0.0f, 1.0f - (std::sqrt(dx * dx + dy * dy) / maxRadius) * c.falloffMul);
    std::uint32_t h = static_cast<std::uint32_t>(x) * 1664525u + static_cast<std::uint32_t>(y) * 1013904223u;
    h ^= h >> 16;
    grey += (static_cast<float>(h & 1023u) / 1023.0f - 0.5f) * (1.5f / 255.0f);
    return static_cast<int>(std::lround(std::clamp(grey, 0.0f, 1.0f) * 255.0f));
}

// Where the frame-rate text sits: its first column, and whether pixel (x, y)
// is a lit pixel of "FPS" and the digits of fps.
struct FpsText {
    int startX = 0;
    int startY = 8;
    int scale = 2;
};

inline FpsText fpsTextOf(const RaycastConstants& c) {
    FpsText text;
    text.scale = c.screenWidth >= 1200 ? 3 : 2;
    const int textWidth = 7 * 4 * text.scale - text.scale;
    const int width = static_cast<int>(c.screenWidth);
    text.startX = width > textWidth + 10 ? width - textWidth - 10 : 4;
    return text;
}

inline bool fpsPixelLit(const RaycastConstants& c, int x, int y) {
    static const std::uint32_t glyphs[13] = {0x7B6F, 0x749A, 0x73E7, 0x79E7, 0x49ED, 0x79CF, 0x7BCF,
                                             0x4927, 0x7BEF, 0x79EF, 0x12CF, 0x12EB, 0x79CF};
    const FpsText text = fpsTextOf(c);
    const std::uint32_t fps = std::min<std::uint32_t>(c.measuredFPS, 999);
    const int advance = 4 * text.scale;
    if (x < text.startX || y < text.startY || y > text.startY + 5 * text.scale - 1) return false;
    const int character = (x - text.startX) / advance;
    const int within = (x - text.startX) % advance;
    if (character >= 7 || within >= 3 * text.scale) return false;
    int glyph = -1;
    if (character == 0) glyph = 10;
    if (character == 1) glyph = 11;
    if (character == 2) glyph = 12;
    if (character == 4 && fps >= 100) glyph = static_cast<int>(fps / 100);
    if (character == 5 && fps >= 10) glyph = static_cast<int>((fps / 10) % 10);
    if (character == 6) glyph = static_cast<int>(fps % 10);
    if (glyph < 0) return false;
    const int column = within / text.scale;
    const int row = (y - text.startY) / text.scale;
    return ((glyphs[glyph] >> (row * 3 + column)) & 1u) != 0;
}

struct PictureFindings {
    int columnsChecked = 0;
    int wallBottomsChecked = 0;  // columns whose wall ends inside the picture
    int wallBottomsSeen = 0;     // of those, the ones whose lowest wall rows are not the floor's shade
    std::vector<std::string> failures;
};

inline bool isGrey(const PixelRgb& p) { return p.r == p.g && p.g == p.b; }

// Checks every column whose wall is nearer than maxDistance cells along the
// ray (farther walls sink into the dark, where ceiling and wall look alike;
// with the light's range of 6 cells and no darkening toward the corners,
// walls within 7 cells are clear) and that lies
// left of the frame-rate text. Tolerance: one pixel at each edge, two levels
// for the floor's shade. Also checks the frame-rate text.
inline PictureFindings checkRaycastPicture(const PictureReader& pixel, const BasementGrid& grid,
                                           const RaycastConstants& c, float maxDistance) {
    PictureFindings findings;
    const int width = static_cast<int>(c.screenWidth);
    const int height = static_cast<int>(c.screenHeight);
    const FpsText text = fpsTextOf(c);
    auto fail = [&](const std::string& what) {
        if (findings.failures.size() < 20) findings.failures.push_back(what);
    };
    for (int x = 0; x < text.startX - 4; ++x) {
        const ColumnWall wall = expectedColumnWall(grid, c, x);
        if (!wall.wall || wall.distance > maxDistance) continue;
        ++findings.columnsChecked;
        const std::string column = "column " + std::to_string(x) + ": ";
        // The first untinted row from the top is the wall's top.
        int top = -1;
        for (int y = 0; y < height / 2 && top < 0; ++y) {
            if (isGrey(pixel(x, y))) top = y;
        }
        // A wall that reaches above the picture starts at its first row.
        const float expectedTop = std::max(wall.drawStart, 0.0f);
        if (top < 0 || std::fabs(static_cast<float>(top) - expectedTop) > 1.5f) {
            fail(column + "wall top at row " + std::to_string(top) + ", projected " + std::to_string(wall.drawStart));
            continue;
        }
        // Grey from there down (wall, then floor).
        for (int y = top; y < height; ++y) {
            if (!isGrey(pixel(x, y))) {
                fail(column + "tinted pixel at row " + std::to_string(y) + " below the ceiling");
                break;
            }
        }
        // The floor's own shade below the wall.
        const int firstFloor = static_cast<int>(std::ceil(wall.drawEnd + 1.0f));
        for (int y = std::max(firstFloor, height / 2 + 1); y < height; ++y) {
            const int expected = expectedFloorByte(c, x, y);
            if (std::abs(pixel(x, y).g - expected) > 2) {
                fail(column + "row " + std::to_string(y) + " shows " + std::to_string(pixel(x, y).g) +
                     ", the floor there is " + std::to_string(expected));
                break;
            }
        }
        // The wall's lowest rows are not floor (one of three, against chance likeness).
        const int lastWall = static_cast<int>(std::floor(wall.drawEnd - 1.5f));
        if (lastWall - 2 > height / 2 && lastWall < height) {
            ++findings.wallBottomsChecked;
            for (int y = lastWall - 2; y <= lastWall; ++y) {
                if (std::abs(pixel(x, y).g - expectedFloorByte(c, x, y)) > 2) {
                    ++findings.wallBottomsSeen;
                    break;
                }
            }
        }
    }
    // The frame-rate text: lit glyph pixels are white, the rest of its box is not.
    for (int y = text.startY; y < text.startY + 5 * text.scale; ++y) {
        for (int x = text.startX; x < std::min(width, text.startX + 7 * 4 * text.scale); ++x) {
            const PixelRgb p = pixel(x, y);
            const bool white = p.r == 255 && p.g == 255 && p.b == 255;
            if (white != fpsPixelLit(c, x, y)) {
                fail("frame-rate text at " + std::to_string(x) + ", " + std::to_string(y) +
                     (white ? " lit where it should not be" : " not lit"));
            }
        }
    }
    return findings;
}

}  // namespace tavrin::testing
