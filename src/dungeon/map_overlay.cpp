#include "dungeon/map_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dungeon/basement_map.h"
#include "dungeon/cast_ray.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"

namespace tavrin {

MapOverlayPath mapOverlayPath = MapOverlayPath::markedPixels;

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
    std::span<const std::uint8_t> explored;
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
    // The sight cone's edges turned a little outwards, to find the pixels it
    // may cover (`wedge`), and a little inwards, inside which a pixel is in
    // the cone's angle without working the angle out (`innerWedge`). Both
    // only where the cone is narrower than a half turn and the view's angle
    // small enough for its rounding to stay far below those margins.
    bool wedge = false;
    double leftX = 0.0;
    double leftY = 0.0;
    double rightX = 0.0;
    double rightY = 0.0;
    bool innerWedge = false;
    float innerLeftX = 0.0f;
    float innerLeftY = 0.0f;
    float innerRightX = 0.0f;
    float innerRightY = 0.0f;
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
    const bool inside = pass.innerWedge && pass.innerLeftX * ty - pass.innerLeftY * tx > 1e-5f &&
                        tx * pass.innerRightY - ty * pass.innerRightX > 1e-5f;
    if (!inside && std::fabs(angleDiff(std::atan2(ty, tx), pass.angle)) > pass.halfFov) return false;
    return rayPassesBeyond(*pass.grid, pass.px, pass.py, tx / td, ty / td, td);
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
    const auto eo = [&pass](int x, int y) { return isExploredOpen(pass.grid, pass.explored, x, y); };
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

// Whether pixel point (pxl, pyl) lies on one of the strokes of cell (cx, cy)
// given as Strokes bits, as onWallStroke decides it.
bool onStrokes(const OverlayPass& pass, std::uint8_t strokes, int cx, int cy, float pxl, float pyl);

// One pixel through every rule. With `rowStrokes` (the Strokes bits of the
// pixel's row of cells), a wall cell's strokes are taken from there instead
// of being worked out again.
void overlayPixel(const OverlayPass& pass, std::uint8_t* p, int j, int i, const std::uint8_t* rowStrokes) {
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

    if (rowStrokes != nullptr) {
        const std::uint8_t strokes = insideGrid(cx, cy) ? rowStrokes[cx] : 0;
        if (strokes != 0 && onStrokes(pass, strokes, cx, cy, fj + 0.5f, fi + 0.5f)) {
            c = {0.15f * c.r + 0.85f * 153.0f, 0.15f * c.g + 0.85f * 191.0f, 0.15f * c.b + 0.85f * 230.0f};
        }
    } else if (insideGrid(cx, cy)) {
        const bool solid = isSolidCell(*pass.grid, cx, cy);
        bool shown = isExplored(pass.explored, cx, cy);
        if (!shown && solid) {
            for (int dy = -1; dy <= 1 && !shown; ++dy) {
                for (int dx = -1; dx <= 1 && !shown; ++dx) {
                    if ((dx != 0 || dy != 0) && isExploredOpen(pass.grid, pass.explored, cx + dx, cy + dy)) shown = true;
                }
            }
        }
        if (shown && solid && onWallStroke(pass, cx, cy, fj + 0.5f, fi + 0.5f)) {
            c = {0.15f * c.r + 0.85f * 153.0f, 0.15f * c.g + 0.85f * 191.0f, 0.15f * c.b + 0.85f * 230.0f};
        }
    }
    storeClamped(p, c);
}

// (int)(value * 0.7) for every byte value: the darkening of a pixel that
// nothing else covers.
constexpr std::array<std::uint8_t, 256> darkened = [] {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(v) * 0.7f));
    return table;
}();

// (int)(value * 0.7) is also the high half of value * 45876 for every byte
// value, which sixteen-bit lanes multiply without going through floats.
constexpr std::uint32_t darkenFactor = 45876;
static_assert([] {
    for (std::uint32_t v = 0; v < 256; ++v) {
        if ((v * darkenFactor) >> 16 != darkened[v]) return false;
    }
    return true;
}());

// Darkens `count` pixels: blue, green and red to (int)(value * 0.7), alpha
// kept. Sixteen bytes at a time where the processor has SSE2.
void darkenPixels(std::uint8_t* p, int count) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i factor = _mm_set1_epi16(static_cast<short>(darkenFactor));
    for (; k + 4 <= count; k += 4) {
        std::uint8_t* at = p + static_cast<std::size_t>(k) * 4;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Blue and red in the low byte of each lane, green and alpha in the high one.
        const __m128i even = _mm_mulhi_epu16(_mm_and_si128(bytes, lowBytes), factor);
        const __m128i odd = _mm_mulhi_epu16(_mm_srli_epi16(bytes, 8), factor);
        const __m128i dark = _mm_or_si128(even, _mm_slli_epi16(odd, 8));
        const __m128i kept = _mm_or_si128(_mm_andnot_si128(alpha, dark), _mm_and_si128(alpha, bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), kept);
    }
#endif
    for (; k < count; ++k) {
        std::uint8_t* at = p + static_cast<std::size_t>(k) * 4;
        at[0] = darkened[at[0]];
        at[1] = darkened[at[1]];
        at[2] = darkened[at[2]];
    }
}

// The strokes a wall cell draws from its centre (or its dot), by the rules
// of onWallStroke.
enum Strokes : std::uint8_t { strokeNorth = 1, strokeSouth = 2, strokeWest = 4, strokeEast = 8, strokeDot = 16 };

std::uint8_t strokesOf(const BasementGrid& grid, std::span<const std::uint8_t> explored, int cx, int cy) {
    if (!insideGrid(cx, cy) || !isSolidCell(grid, cx, cy)) return 0;
    const auto eo = [&](int x, int y) { return isExploredOpen(&grid, explored, x, y); };
    bool shown = isExplored(explored, cx, cy);
    for (int dy = -1; dy <= 1 && !shown; ++dy) {
        for (int dx = -1; dx <= 1 && !shown; ++dx) {
            if ((dx != 0 || dy != 0) && eo(cx + dx, cy + dy)) shown = true;
        }
    }
    if (!shown) return 0;
    const bool north = cy > 0 && isSolidCell(grid, cx, cy - 1);
    const bool south = cy < basementMapHeight - 1 && isSolidCell(grid, cx, cy + 1);
    const bool west = cx > 0 && isSolidCell(grid, cx - 1, cy);
    const bool east = cx < basementMapWidth - 1 && isSolidCell(grid, cx + 1, cy);
    if (!north && !south && !west && !east) {
        return eo(cx, cy - 1) || eo(cx, cy + 1) || eo(cx - 1, cy) || eo(cx + 1, cy) ? strokeDot : 0;
    }
    std::uint8_t strokes = 0;
    if (north && (eo(cx - 1, cy) || eo(cx - 1, cy - 1) || eo(cx + 1, cy) || eo(cx + 1, cy - 1))) strokes |= strokeNorth;
    if (south && (eo(cx - 1, cy) || eo(cx - 1, cy + 1) || eo(cx + 1, cy) || eo(cx + 1, cy + 1))) strokes |= strokeSouth;
    if (west && (eo(cx, cy - 1) || eo(cx - 1, cy - 1) || eo(cx, cy + 1) || eo(cx - 1, cy + 1))) strokes |= strokeWest;
    if (east && (eo(cx, cy - 1) || eo(cx + 1, cy - 1) || eo(cx, cy + 1) || eo(cx + 1, cy + 1))) strokes |= strokeEast;
    return strokes;
}

bool onStrokes(const OverlayPass& pass, std::uint8_t strokes, int cx, int cy, float pxl, float pyl) {
    const float centreX = pass.ox + (static_cast<float>(cx) + 0.5f) * pass.cell;
    const float centreY = pass.oy + (static_cast<float>(cy) + 0.5f) * pass.cell;
    const float half = 0.5f * pass.cell;
    const auto stroke = [&](float dx, float dy) {
        return pointSegmentDistance(pxl, pyl, centreX, centreY, centreX + half * dx, centreY + half * dy) <=
               strokeHalfWidth;
    };
    if ((strokes & strokeNorth) && stroke(0.0f, -1.0f)) return true;
    if ((strokes & strokeSouth) && stroke(0.0f, 1.0f)) return true;
    if ((strokes & strokeWest) && stroke(-1.0f, 0.0f)) return true;
    if ((strokes & strokeEast) && stroke(1.0f, 0.0f)) return true;
    if (strokes & strokeDot) {
        const float dx = pxl - centreX;
        const float dy = pyl - centreY;
        return std::sqrt(dx * dx + dy * dy) <= strokeHalfWidth;
    }
    return false;
}

// Marks the columns lo .. hi of a row, clipped to it.
void markColumns(std::uint8_t* marks, int width, double lo, double hi) {
    const double first = std::max(std::floor(lo), 0.0);
    const double last = std::min(std::ceil(hi), static_cast<double>(width) - 1.0);
    if (first > last) return;
    std::fill(marks + static_cast<int>(first), marks + static_cast<int>(last) + 1, std::uint8_t{1});
}

// The strokes of one row of cells, kept while the pixel rows stay in it.
struct CellRow {
    int cy = -1;
    std::array<std::uint8_t, basementMapWidth> strokes{};

    const std::array<std::uint8_t, basementMapWidth>& of(const BasementGrid& grid, std::span<const std::uint8_t> explored,
                                                         int row) {
        if (row != cy) {
            cy = row;
            for (int cx = 0; cx < basementMapWidth; ++cx) {
                strokes[static_cast<std::size_t>(cx)] = strokesOf(grid, explored, cx, row);
            }
        }
        return strokes;
    }
};

// The end of the run of equal marks that starts at j, eight marks at a time
// while they last.
int runEnd(const std::uint8_t* marks, int j, int width) {
    const std::uint64_t same = marks[j] * 0x0101010101010101ull;
    int end = j + 1;
    for (; end + 8 <= width; end += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, marks + end, 8);
        if (eight != same) break;
    }
    while (end < width && marks[end] == marks[j]) ++end;
    return end;
}

// The pixels of row i that the marker, the sight cone or a wall stroke may
// touch, with a pixel or two to spare: every other pixel of the row is only
// darkened. Each marked pixel goes through every rule.
void markRow(const OverlayPass& pass, int i, int width, std::uint8_t* marks, CellRow& cells) {
    std::fill(marks, marks + width, std::uint8_t{0});
    const double fi = i;
    const double cell = pass.cell;
    const double radius = pass.markerRadius;
    if (std::fabs(fi - pass.sy) < radius + 1.0) markColumns(marks, width, pass.sx - radius - 1.0, pass.sx + radius + 1.0);

    const float wy = (static_cast<float>(i) - pass.oy) / pass.cell;
    const double ty = static_cast<double>(wy) - pass.py;
    const double coneReach = coneRange + 0.01;
    if (pass.halfFov >= 0.0f && std::fabs(ty) <= coneReach) {
        const double across = std::sqrt(std::max(0.0, coneReach * coneReach - ty * ty));
        double lo = -across;
        double hi = across;
        if (pass.wedge) {
            // On this row, left x ty - left y tx >= 0 and tx right y - ty right x >= 0.
            const auto bound = [&](double k, double m) {
                if (k > 0.0) {
                    lo = std::max(lo, m / k);
                } else if (k < 0.0) {
                    hi = std::min(hi, m / k);
                } else if (m > 0.0) {
                    hi = lo - 1.0;
                }
            };
            bound(-pass.leftY, -pass.leftX * ty);
            bound(pass.rightY, ty * pass.rightX);
        }
        // Only open cells of the grid can be in the cone.
        const int cy = static_cast<int>(std::floor(wy));
        if (lo <= hi && cy >= 0 && cy < basementMapHeight) {
            const double left = pass.ox + (pass.px + lo) * cell - 2.0;
            const double right = pass.ox + (pass.px + hi) * cell + 2.0;
            const int firstOpen = std::max(0, static_cast<int>(std::floor((left - pass.ox) / cell)) - 1);
            const int lastOpen = std::min(basementMapWidth - 1, static_cast<int>(std::floor((right - pass.ox) / cell)) + 1);
            for (int cx = firstOpen; cx <= lastOpen; ++cx) {
                if (isSolidCell(*pass.grid, cx, cy)) continue;
                const double cellLeft = pass.ox + cx * cell;
                markColumns(marks, width, std::max(left, cellLeft - 1.0), std::min(right, cellLeft + cell + 1.0));
            }
        }
    }

    const int cy = static_cast<int>(std::floor(wy));
    if (cy < 0 || cy >= basementMapHeight) return;
    const int firstCell = std::max(0, static_cast<int>(std::floor((0.0 - pass.ox) / cell)) - 1);
    const int lastCell = std::min(basementMapWidth - 1, static_cast<int>(std::floor((width - pass.ox) / cell)) + 1);
    const double centreY = pass.oy + (cy + 0.5) * cell;
    const double half = 0.5 * cell;
    // A stroke pixel's centre lies within the stroke's half width of its
    // segment; `slack` covers the rounding of the positions in floats.
    const double slack = 0.05;
    const double reach = strokeHalfWidth + slack;
    const double y = fi + 0.5;
    const bool alongCentre = std::fabs(y - centreY) <= reach;
    const bool upper = y >= centreY - half - reach && y <= centreY + reach;
    const bool lower = y >= centreY - reach && y <= centreY + half + reach;
    const auto& rowStrokes = cells.of(*pass.grid, pass.explored, cy);
    for (int cx = firstCell; cx <= lastCell; ++cx) {
        const std::uint8_t strokes = rowStrokes[static_cast<std::size_t>(cx)];
        if (strokes == 0) continue;
        // Pixel j's centre is j + 0.5.
        const double centreX = pass.ox + (cx + 0.5) * cell - 0.5;
        if (((strokes & strokeNorth) && upper) || ((strokes & strokeSouth) && lower) ||
            ((strokes & strokeDot) && alongCentre)) {
            markColumns(marks, width, centreX - reach, centreX + reach);
        }
        if (alongCentre && (strokes & (strokeWest | strokeEast))) {
            markColumns(marks, width, centreX - ((strokes & strokeWest) ? half : 0.0) - reach,
                        centreX + ((strokes & strokeEast) ? half : 0.0) + reach);
        }
    }
}

}  // namespace

void showMapOverlay(RaycastState& state) { state.mapOverlayVisible = true; }

void hideMapOverlay(RaycastState& state) { state.mapOverlayVisible = false; }

bool isExplored(std::span<const std::uint8_t> explored, int cx, int cy) {
    if (!insideGrid(cx, cy)) return false;
    const std::size_t index = static_cast<std::size_t>(cy) * basementMapWidth + static_cast<std::size_t>(cx);
    return index < explored.size() && explored[index] != 0;
}

bool isExploredOpen(const BasementGrid* grid, std::span<const std::uint8_t> explored, int cx, int cy) {
    return grid != nullptr && isExplored(explored, cx, cy) && !isSolidCell(*grid, cx, cy);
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

void drawMapOverlay(const RaycastView& view, std::uint8_t* pixels, std::size_t pitch, int width, int height) {
    const float zoom = view.constants.mapOverlayZoom;
    const BasementGrid* grid = basementGridOf(view.maze);
    if (!(zoom > 0.0f) || pixels == nullptr || grid == nullptr || width <= 0 || height <= 0) return;

    OverlayPass pass;
    pass.grid = grid;
    pass.explored = view.exploredMap;
    pass.px = view.player.x;
    pass.py = view.player.y;
    pass.angle = view.player.angle;
    pass.cell = mapOverlayCellSize(width, height, zoom);
    pass.sx = 0.5f * static_cast<float>(width);
    pass.sy = 0.5f * static_cast<float>(height);
    pass.ox = pass.sx - pass.px * pass.cell;
    pass.oy = pass.sy - pass.py * pass.cell;
    pass.markerRadius = 0.35f * pass.cell;
    // The block carries the field of view already bounded with its multiplier.
    pass.halfFov = std::atan(std::tan(0.5f * effectiveFov(view.constants.playerFOV, view.constants.fovMul)));
    const double margin = 1e-3;
    if (std::fabs(pass.angle) <= 64.0f && pass.halfFov >= 0.0f && pass.halfFov + margin < pi / 2.0) {
        pass.wedge = true;
        pass.leftX = std::cos(static_cast<double>(pass.angle) - pass.halfFov - margin);
        pass.leftY = std::sin(static_cast<double>(pass.angle) - pass.halfFov - margin);
        pass.rightX = std::cos(static_cast<double>(pass.angle) + pass.halfFov + margin);
        pass.rightY = std::sin(static_cast<double>(pass.angle) + pass.halfFov + margin);
        if (pass.halfFov > 4.0 * margin && mapOverlayPath == MapOverlayPath::markedPixels) {
            pass.innerWedge = true;
            pass.innerLeftX = static_cast<float>(std::cos(static_cast<double>(pass.angle) - pass.halfFov + 2.0 * margin));
            pass.innerLeftY = static_cast<float>(std::sin(static_cast<double>(pass.angle) - pass.halfFov + 2.0 * margin));
            pass.innerRightX = static_cast<float>(std::cos(static_cast<double>(pass.angle) + pass.halfFov - 2.0 * margin));
            pass.innerRightY = static_cast<float>(std::sin(static_cast<double>(pass.angle) + pass.halfFov - 2.0 * margin));
        }
    }

    // Every pixel stands alone, so rows are shared out in strips; the sight
    // cone makes some rows far dearer than others.
    const StripPlan plan = stripPlan(height, std::thread::hardware_concurrency(), 4, 2);
    const bool everyPixel = mapOverlayPath == MapOverlayPath::everyPixel;
    renderPool.runStrips(plan.workers, plan.strips, [&](int strip) {
        thread_local std::vector<std::uint8_t> marks;
        marks.resize(static_cast<std::size_t>(width));
        CellRow cells;
        const StripRange rows = stripRange(plan, height, strip);
        for (int i = rows.first; i < rows.end; ++i) {
            std::uint8_t* row = pixels + static_cast<std::size_t>(i) * pitch;
            if (everyPixel) {
                for (int j = 0; j < width; ++j) overlayPixel(pass, row + static_cast<std::size_t>(j) * 4, j, i, nullptr);
                continue;
            }
            markRow(pass, i, width, marks.data(), cells);
            // Runs of marked pixels through every rule, the runs between
            // them darkened alone.
            const std::uint8_t* rowStrokes = cells.strokes.data();
            int j = 0;
            while (j < width) {
                const std::uint8_t marked = marks[static_cast<std::size_t>(j)];
                const int end = runEnd(marks.data(), j, width);
                if (marked != 0) {
                    for (int k = j; k < end; ++k) {
                        overlayPixel(pass, row + static_cast<std::size_t>(k) * 4, k, i, rowStrokes);
                    }
                } else {
                    darkenPixels(row + static_cast<std::size_t>(j) * 4, end - j);
                }
                j = end;
            }
        }
    });
}

}  // namespace tavrin
