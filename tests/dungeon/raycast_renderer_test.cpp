#include "dungeon/raycast_renderer.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "dungeon/cast_ray.h"
#include "dungeon/map_overlay.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/stone_materials.h"
#include "dungeon/thread_pool.h"
#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonPlatformRecorder;
using testing::gridFromRows;

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Frame(int w, int h, std::uint8_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h * 4, fill) {}
    std::uint64_t pitch() const { return std::uint64_t(width) * 4; }
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    bool white(int x, int y) const {
        const std::uint8_t* p = at(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
    }
};

const float quarterTurn = std::numbers::pi_v<float> / 2.0f;

class RaycastRenderer : public testing::DungeonTest {
protected:
    void SetUp() override {
        DungeonTest::SetUp();
        titles.clear();
        dungeonPlatform.setWindowTitle = [](const char* text) { titles.emplace_back(text); };
        raycastSettings = RaycastSettings{};
        raycastSettings.falloffMul = 0.0f;  // every pixel at full weight
    }
    void TearDown() override {
        restoreWindowTitle();
        DungeonTest::TearDown();
    }

    static inline std::vector<std::string> titles;
};

// Column c of one sample: the ray through the column's centre.
RayHit centreRay(const BasementGrid& grid, const RaycastPlayer& player, int column, int width) {
    const float camX = 2.0f * (static_cast<float>(column) + 0.5f) / static_cast<float>(width) - 1.0f;
    const float angle = player.angle + std::atan(camX);  // tan(45 degrees) = 1
    return castRay(grid, player.x, player.y, std::cos(angle), std::sin(angle));
}

TEST_F(RaycastRenderer, ARayOutThroughTheGapShowsCeilingAboveAndFloorBelow) {
    // Facing south from the start cell, the middle column looks out through
    // the open gap of the bottom row; an odd height leaves the exact middle
    // row black.
    const RaycastPlayer player{29.5f, 107.5f, quarterTurn, quarterTurn};
    Frame frame(1, 101);
    ASSERT_FALSE(centreRay(basementMap, player, 0, 1).hitWall);
    renderColumns(basementMap, player, frame.pixels.data(), frame.pitch(), 1, 101, 1, 0, 1);
    for (int y = 0; y < 50; ++y) {
        const std::uint8_t* p = frame.at(0, y);
        const float planeDistance = 50.5f * 3.0f / (std::max(std::fabs(y + 0.5f - 50.5f), 0.5f));
        const float light = basementLight(planeDistance, 6.0f);
        EXPECT_EQ(p[2], static_cast<int>(35.0f * light)) << y;
        EXPECT_EQ(p[1], static_cast<int>(28.0f * light)) << y;
        EXPECT_EQ(p[0], static_cast<int>(42.0f * light)) << y;
    }
    const std::uint8_t* middle = frame.at(0, 50);
    EXPECT_EQ(middle[0] | middle[1] | middle[2], 0);
    for (int y = 51; y < 101; ++y) {
        const std::uint8_t* p = frame.at(0, y);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        if (y >= 70) {
            EXPECT_GT(p[0], 0) << y;  // nearer floor; far away it fades to black
        }
    }
    for (int y = 0; y < 101; ++y) EXPECT_EQ(frame.at(0, y)[3], 255);
}

// An open field with a wall block at x 20..25, y 5..10.
BasementGrid blockField() {
    std::vector<std::string> rows(12, std::string(30, '.'));
    for (int y = 5; y <= 10; ++y) {
        for (int x = 20; x <= 25; ++x) rows[y][x] = 'X';
    }
    return gridFromRows(rows);
}

TEST_F(RaycastRenderer, TheWallSpansWhereTheRayProjectsItBetweenCeilingAndFloor) {
    const BasementGrid grid = blockField();
    const RaycastPlayer player{15.5f, 7.5f, 0.0f, quarterTurn};
    Frame frame(640, 320);
    renderColumns(grid, player, frame.pixels.data(), frame.pitch(), 640, 320, 1, 300, 340);
    for (int column = 300; column < 340; ++column) {
        SCOPED_TRACE(column);
        RayHit hit = centreRay(grid, player, column, 640);
        ASSERT_TRUE(hit.hitWall);
        const float viewX = 2.0f * (column + 0.5f) / 640.0f - 1.0f;
        const float perp = hit.distance / std::sqrt(viewX * viewX + 1.0f) / 3.0f;
        const float drawStart = 160.0f - 160.0f / perp;
        const float drawEnd = 160.0f + 160.0f / perp;
        for (int y = 0; y < 320; ++y) {
            const float yf = y + 0.5f;
            const std::uint8_t* p = frame.at(column, y);
            if (yf < drawStart) {
                EXPECT_GT(p[0], p[1]) << y;  // the ceiling's violet tint
            } else if (yf > drawStart + 1.0f && yf < drawEnd - 1.0f) {
                EXPECT_EQ(p[0], p[1]) << y;
                EXPECT_EQ(p[1], p[2]) << y;
                EXPECT_GT(p[0], 10) << y;
            }
        }
    }
    // Columns outside the range are not touched.
    EXPECT_EQ(frame.at(299, 100)[3], 0);
    EXPECT_EQ(frame.at(340, 100)[3], 0);
}

TEST_F(RaycastRenderer, OnlyGeometricCornersDrawTheGreyLine) {
    // The block's west face runs from (20, 5) to (20, 11) seen from x 10.5:
    // its bottom corner projects to column 320 + 320 * 3.5 / 9.5 = 437.9, while
    // the vertex (20, 7) between two coplanar cells (column 303) is no corner.
    const BasementGrid grid = blockField();
    const RaycastPlayer player{10.5f, 7.5f, 0.0f, quarterTurn};
    Frame frame(640, 320);
    renderColumns(grid, player, frame.pixels.data(), frame.pitch(), 640, 320, 1, 0, 640);
    const auto wallRowsAll = [&](int column, int value) {
        for (int y = 150; y < 170; ++y) {
            if (frame.at(column, y)[0] != value) return false;
        }
        return true;
    };
    const RayHit corner = centreRay(grid, player, 437, 640);
    ASSERT_TRUE(corner.hitWall);
    EXPECT_TRUE(wallRowsAll(437, static_cast<int>(88.0f * basementLight(corner.distance, 6.0f))));
    const RayHit flat = centreRay(grid, player, 303, 640);
    ASSERT_TRUE(flat.hitWall);
    EXPECT_FALSE(wallRowsAll(303, static_cast<int>(88.0f * basementLight(flat.distance, 6.0f))));
    EXPECT_FALSE(wallRowsAll(436, static_cast<int>(88.0f * basementLight(corner.distance, 6.0f))));
}

TEST_F(RaycastRenderer, SamplesAverageAndTheRadialFalloffDarkensTheCorners) {
    raycastSettings.falloffMul = 0.85f;
    const RaycastPlayer player{29.5f, 107.5f, -quarterTurn, quarterTurn};
    Frame one(64, 32);
    Frame four(64, 32);
    renderColumns(basementMap, player, one.pixels.data(), one.pitch(), 64, 32, 1, 0, 64);
    renderColumns(basementMap, player, four.pixels.data(), four.pitch(), 64, 32, 4, 0, 64);
    EXPECT_NE(one.pixels, four.pixels);
    // Corner pixels weigh 1 - 0.85 * (distance / half diagonal): darker than
    // the same plane row near the middle.
    const std::uint8_t* corner = one.at(0, 0);
    const std::uint8_t* middle = one.at(32, 0);
    EXPECT_LT(corner[0], middle[0]);
}

TEST_F(RaycastRenderer, ScalesAndFalloffsFromTheConfigurationBeyondReasonDrawWhatTheirBoundsOrDefaultsDraw) {
    // Under the sanitizers: a scale of 1e-12 or 1e38 and a falloff beyond
    // float's range once made infinite distances and NaN shades, and the
    // casts of those were undefined.
    enterDungeon();
    const RaycastPlayer player = engineState.raycast.player;
    const auto picture = [&](const nlohmann::json& scale, const nlohmann::json& falloff) {
        appConfig = nlohmann::json::object();
        if (!scale.is_null()) appConfig["raycastScale"] = scale;
        if (!falloff.is_null()) appConfig["raycastFalloffMul"] = falloff;
        reloadRaycastSettings();
        Frame frame(160, 80, 3);
        renderColumns(basementMap, player, frame.pixels.data(), frame.pitch(), 160, 80, 2, 0, 160);
        return frame.pixels;
    };
    const nlohmann::json none;
    const struct {
        nlohmann::json scale;
        nlohmann::json falloff;
        nlohmann::json sameScale;
        nlohmann::json sameFalloff;
    } cases[] = {
        {1e-12, none, 0.01, none},
        {-4.0, none, 0.01, none},
        {0.0, none, 0.01, none},
        {1e38, none, 100.0, none},
        {1e39, none, none, none},  // beyond float: the default 3
        {none, -1e39, none, none},  // beyond float: the default 0.85
        {none, -1e30, none, -100.0},
        {none, 1e30, none, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + c.scale.dump() + ", falloff " + c.falloff.dump());
        const std::vector<std::uint8_t> drawn = picture(c.scale, c.falloff);
        EXPECT_TRUE(drawn == picture(c.sameScale, c.sameFalloff));
        for (std::size_t i = 3; i < drawn.size(); i += 4) ASSERT_EQ(drawn[i], 255) << "alpha of pixel " << i / 4;
    }
    // The bounds draw pictures of their own: the comparisons above can fail.
    EXPECT_FALSE(picture(0.01, none) == picture(none, none));
    EXPECT_FALSE(picture(100.0, none) == picture(none, none));
    EXPECT_FALSE(picture(none, -100.0) == picture(none, none));
}

TEST_F(RaycastRenderer, OneWorkerAndEightWorkersWriteTheSameBytes) {
    raycastSettings.falloffMul = 0.85f;
    const RaycastPlayer player{2.5f, 106.5f, -quarterTurn, quarterTurn};
    Frame single(640, 320, 9);
    renderColumns(basementMap, player, single.pixels.data(), single.pitch(), 640, 320, 4, 0, 640);
    Frame shared(640, 320, 9);
    renderPool.dispatch(8, [&](int task) {
        renderColumns(basementMap, player, shared.pixels.data(), shared.pitch(), 640, 320, 4, task * 80,
                      task * 80 + 80);
    });
    EXPECT_EQ(single.pixels, shared.pixels);
}

// Counts, per column, how many strips drew it.
std::vector<int> columnDraws;
std::mutex columnDrawsMutex;
void countingColumns(const BasementGrid&, const RaycastPlayer&, std::uint8_t*, std::uint64_t, int, int, int, int x0,
                     int x1) {
    std::lock_guard lock(columnDrawsMutex);
    for (int c = x0; c < x1; ++c) ++columnDraws[static_cast<std::size_t>(c)];
}

TEST_F(RaycastRenderer, AFrameDrawsEveryColumnOnceWhateverItsWidth) {
    enterDungeon();
    for (const int width : {1, 3, 7, 211, 640, 1280, 1921}) {
        columnDraws.assign(static_cast<std::size_t>(width), 0);
        Frame frame(width, 4);
        renderDungeonFrame(engineState, runtime(), basementMap, frame.pixels.data(), frame.pitch(), width, 4,
                          countingColumns);
        for (int c = 0; c < width; ++c) ASSERT_EQ(columnDraws[static_cast<std::size_t>(c)], 1) << width << " " << c;
    }
}

TEST(RaycastStrips, SeveralStripsPerThreadAndTheCallerIsOneOfTheThreads) {
    const StripPlan eight = raycastStripPlan(640, 8);
    EXPECT_EQ(eight.workers, 7u);
    EXPECT_GT(eight.strips, 8u);
    EXPECT_GE(static_cast<long long>(eight.strips) * eight.stripWidth, 640);
    EXPECT_LT(static_cast<long long>(eight.strips - 1) * eight.stripWidth, 640);
    EXPECT_EQ(raycastStripPlan(640, 1).workers, 0u);
    EXPECT_EQ(raycastStripPlan(0, 8).strips, 0u);
}

TEST(CentreDot, TwoByTwoWhiteAtHalfAlphaClippedToTheImage) {
    Frame frame(8, 6);
    drawCentreDot(frame.pixels.data(), frame.pitch(), 8, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inDot = (x == 3 || x == 4) && (y == 2 || y == 3);
            const std::uint8_t* p = frame.at(x, y);
            EXPECT_EQ(p[0], inDot ? 255 : 0);
            EXPECT_EQ(p[3], inDot ? 128 : 0);
        }
    }
    Frame tiny(1, 1);
    drawCentreDot(tiny.pixels.data(), tiny.pitch(), 1, 1);  // only (0, 0) of the four is inside
    EXPECT_EQ(tiny.at(0, 0)[3], 128);
}

// Whether cell k of the FPS line shows the glyph of pattern at scale s.
bool showsGlyph(const Frame& frame, int startX, int k, int scale, std::uint16_t pattern) {
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
            const bool lit = ((pattern >> (row * 3 + col)) & 1) != 0;
            for (int by = 0; by < scale; ++by) {
                for (int bx = 0; bx < scale; ++bx) {
                    if (frame.white(startX + k * 4 * scale + col * scale + bx, 8 + row * scale + by) != lit) return false;
                }
            }
        }
    }
    return true;
}

bool cellBlank(const Frame& frame, int startX, int k, int scale) { return showsGlyph(frame, startX, k, scale, 0); }

TEST(FpsOverlay, LettersThenTheRoundedRateRightAligned) {
    constexpr std::uint16_t glyphF = 0x12CF, glyphP = 0x12EB, glyphS = 0x79CF;
    constexpr std::uint16_t digits[10] = {0x7B6F, 0x749A, 0x73E7, 0x79E7, 0x49ED,
                                          0x79CF, 0x7BCF, 0x4927, 0x7BEF, 0x79EF};
    const struct {
        double measured;
        int width;
        int hundreds;  // -1 blank
        int tens;
        int ones;
    } cases[] = {
        {7.0, 640, -1, -1, 7},   {1234.0, 640, 9, 9, 9}, {0.4, 640, -1, -1, 0},  {0.5, 640, -1, -1, 1},
        {99.5, 640, 1, 0, 0},    {42.0, 1199, -1, 4, 2}, {42.0, 1200, -1, 4, 2}, {-5.0, 640, -1, -1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.measured << " at " << test.width);
        engineState = EngineState{};
        engineState.measuredFps = test.measured;
        Frame frame(test.width, 40);
        drawFpsOverlay(engineState.measuredFps, frame.pixels.data(), frame.pitch(), test.width, 40);
        const int scale = test.width >= 1200 ? 3 : 2;
        const int startX = test.width - (7 * 4 * scale - scale) - 10;
        EXPECT_TRUE(showsGlyph(frame, startX, 0, scale, glyphF));
        EXPECT_TRUE(showsGlyph(frame, startX, 1, scale, glyphP));
        EXPECT_TRUE(showsGlyph(frame, startX, 2, scale, glyphS));
        EXPECT_TRUE(cellBlank(frame, startX, 3, scale));
        const int shown[3] = {test.hundreds, test.tens, test.ones};
        for (int i = 0; i < 3; ++i) {
            if (shown[i] < 0) {
                EXPECT_TRUE(cellBlank(frame, startX, 4 + i, scale)) << i;
            } else {
                EXPECT_TRUE(showsGlyph(frame, startX, 4 + i, scale, digits[shown[i]])) << i;
            }
        }
    }
    engineState = EngineState{};
}

TEST(FpsOverlay, TheBoxQuartersTheColourAndLeavesAlpha) {
    engineState = EngineState{};
    Frame frame(640, 40, 200);
    drawFpsOverlay(engineState.measuredFps, frame.pixels.data(), frame.pitch(), 640, 40);
    // startX 576: the box spans columns 572..633 and rows 5..20.
    EXPECT_EQ(frame.at(572, 5)[0], 50);
    EXPECT_EQ(frame.at(572, 5)[3], 200);
    EXPECT_EQ(frame.at(633, 20)[2], 50);
    EXPECT_EQ(frame.at(571, 5)[0], 200);
    EXPECT_EQ(frame.at(634, 5)[0], 200);
    EXPECT_EQ(frame.at(600, 4)[0], 200);
    EXPECT_EQ(frame.at(600, 21)[0], 200);
    // A frame shorter than the box, and no frame at all.
    Frame low(640, 7, 200);
    drawFpsOverlay(engineState.measuredFps, low.pixels.data(), low.pitch(), 640, 7);
    EXPECT_EQ(low.at(600, 6)[0], 50);
    drawFpsOverlay(engineState.measuredFps, nullptr, 0, 640, 40);
    // A frame without width or height: the pixels behind it keep every byte.
    for (const auto& [width, height] : {std::pair{0, 40}, std::pair{640, 0}}) {
        Frame empty(640, 40, 200);
        drawFpsOverlay(engineState.measuredFps, empty.pixels.data(), empty.pitch(), width, height);
        EXPECT_EQ(empty.pixels, Frame(640, 40, 200).pixels) << width << "x" << height;
    }
}

TEST_F(RaycastRenderer, TheTitleAtTheStartPoseOfAnyTwoToOneWindow) {
    enterDungeon();
    for (const int width : {640, 1280, 1000}) {
        SCOPED_TRACE(width);
        titles.clear();
        Frame frame(width, width / 2);
        renderDungeonFrame(engineState, runtime(), basementMap, frame.pixels.data(), frame.pitch(), width,
                          width / 2);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0], "tavrin  |  Edges: 3131  Tiles: 0 not loaded  WH: 3.0  RecWH: 2.36");
    }
}

TEST_F(RaycastRenderer, LeavingGivesTheProgramsTitleBackOnce) {
    enterDungeon();
    Frame frame(64, 32);
    restoreWindowTitle();
    EXPECT_TRUE(titles.empty());  // the title was never the dungeon's
    renderDungeonFrame(engineState, runtime(), basementMap, frame.pixels.data(), frame.pitch(), 64, 32);
    restoreWindowTitle();
    restoreWindowTitle();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], std::string(appVersion));
}

TEST_F(RaycastRenderer, AWholeFrameHasFullAlphaButTheCentreDotAndChannelsInRange) {
    enterDungeon();
    engineState.measuredFps = 60.0;
    Frame frame(160, 80, 3);
    renderDungeonFrame(engineState, runtime(), basementMap, frame.pixels.data(), frame.pitch(), 160, 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool dot = (x == 79 || x == 80) && (y == 39 || y == 40);
            EXPECT_EQ(frame.at(x, y)[3], dot ? 128 : 255) << x << "," << y;
        }
    }
    EXPECT_TRUE(frame.white(160 - 54 - 10, 8));  // the F of the FPS line
}

TEST_F(RaycastRenderer, AZeroWidthFrameDrawsNoColumnsAndTitlesARatioOfOne) {
    enterDungeon();
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    renderDungeonFrame(engineState, runtime(), basementMap, pixel, 0, 0, 1);
    EXPECT_EQ(pixel[3], 4);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NE(titles[0].find("RecWH: 1.00"), std::string::npos) << titles[0];
}

void throwingColumns(const BasementGrid& grid, const RaycastPlayer& player, std::uint8_t* pixels, std::uint64_t pitch,
                     int width, int height, int samples, int x0, int x1) {
    // The first worker fails before drawing its first column; the others draw.
    if (x0 == 0) {
        renderColumns(grid, player, pixels, pitch, width, height, samples, 1, x1);
        throw std::runtime_error("column worker failed");
    }
    renderColumns(grid, player, pixels, pitch, width, height, samples, x0, x1);
}

TEST_F(RaycastRenderer, AWorkerExceptionReachesTheCallerAndSkipsOverlaysAndTitle) {
    enterDungeon();
    engineState.raycast.mapOverlayVisible = true;
    engineState.measuredFps = 60.0;
    Frame frame(640, 320, 7);
    EXPECT_THROW(renderDungeonFrame(engineState, runtime(), basementMap, frame.pixels.data(), frame.pitch(), 640,
                                   320, throwingColumns),
                 std::runtime_error);
    EXPECT_TRUE(titles.empty());
    // The other workers' columns are there exactly as drawn: no dot, no map,
    // no frame-rate box over them.
    Frame columnsOnly(640, 320, 7);
    renderColumns(basementMap, engineState.raycast.player, columnsOnly.pixels.data(), columnsOnly.pitch(), 640, 320,
                  1, 1, 640);
    for (int y = 0; y < 320; ++y) {
        ASSERT_EQ(std::memcmp(frame.at(1, y), columnsOnly.at(1, y), 639 * 4), 0) << "row " << y;
    }
    EXPECT_EQ(frame.at(0, 0)[3], 7);  // the failed worker's columns stay as they were
    // The pool stays usable: the next frame draws everything.
    renderDungeonFrame(engineState, runtime(), basementMap, frame.pixels.data(), frame.pitch(), 640, 320);
    EXPECT_EQ(frame.at(320, 160)[3], 128);
    EXPECT_EQ(titles.size(), 1u);
}

TEST_F(RaycastRenderer, TheMapOverlayIsLaidOverTheFinishedFrame) {
    enterDungeon();
    Frame plain(320, 160);
    renderDungeonFrame(engineState, runtime(), basementMap, plain.pixels.data(), plain.pitch(), 320, 160);
    showMapOverlay(engineState.raycast);
    Frame mapped(320, 160);
    renderDungeonFrame(engineState, runtime(), basementMap, mapped.pixels.data(), mapped.pitch(), 320, 160);
    hideMapOverlay(engineState.raycast);
    // A pixel behind the player and away from the map's strokes: darkened.
    const std::uint8_t* before = plain.at(160, 150);
    const std::uint8_t* after = mapped.at(160, 150);
    EXPECT_EQ(after[0], static_cast<int>(before[0] * 0.7f));
    // The FPS line is drawn after the map, over it: its F stays white.
    EXPECT_TRUE(mapped.white(320 - 54 - 10, 8));
    EXPECT_TRUE(plain.white(320 - 54 - 10, 8));
}

}  // namespace
}  // namespace tavrin
