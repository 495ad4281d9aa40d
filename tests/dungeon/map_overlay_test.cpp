#include "dungeon/map_overlay.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dungeon/basement_map.h"
#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::gridFromRows;

constexpr int frameWidth = 640;
constexpr int frameHeight = 320;
constexpr std::size_t framePitch = frameWidth * 4;

// A frame of one colour (B, G, R, A).
std::vector<std::uint8_t> uniformFrame(std::uint8_t value, std::uint8_t alpha = 77) {
    std::vector<std::uint8_t> pixels(framePitch * frameHeight);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = value;
        pixels[i + 3] = alpha;
    }
    return pixels;
}

struct Bgr {
    int b;
    int g;
    int r;
    bool operator==(const Bgr&) const = default;
};

Bgr pixelAt(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(y) * framePitch + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2]};
}

class MapOverlay : public testing::DungeonTest {
protected:
    void SetUp() override {
        DungeonTest::SetUp();
        // An open field with a wall along x 10 and another along x 30, rows 5..15.
        std::vector<std::string> rows(17, std::string(31, '.'));
        for (int y = 5; y <= 15; ++y) {
            rows[y][10] = 'X';
            rows[y][30] = 'X';
        }
        grid_ = gridFromRows(rows);
        RaycastState& state = engineState.raycast;
        state.active = true;
        state.map = &grid_;
        state.player = RaycastPlayer{5.5f, 10.5f, 0.0f, std::numbers::pi_v<float> / 2.0f};
        state.exploredMap.assign(basementCellCount, 0);
        state.mapOverlayVisible = true;
        state.mapOverlayZoom = 4.0f;
    }
    static void explore(int x, int y) {
        engineState.raycast.exploredMap[static_cast<std::size_t>(y) * basementMapWidth + static_cast<std::size_t>(x)] = 1;
    }

    // The pixel whose centre lies nearest the screen point of world point (wx, wy).
    static void screenPixel(float wx, float wy, int& x, int& y) {
        const float cell = mapOverlayCellSize(frameWidth, frameHeight, engineState.raycast.mapOverlayZoom);
        const float ox = frameWidth * 0.5f - engineState.raycast.player.x * cell;
        const float oy = frameHeight * 0.5f - engineState.raycast.player.y * cell;
        x = static_cast<int>(std::floor(ox + wx * cell));
        y = static_cast<int>(std::floor(oy + wy * cell));
    }

    BasementGrid grid_{};
};

TEST_F(MapOverlay, ShowAndHideKeepTheZoom) {
    RaycastState& state = engineState.raycast;
    state.mapOverlayVisible = false;
    showMapOverlay(state);
    EXPECT_TRUE(state.mapOverlayVisible);
    hideMapOverlay(state);
    EXPECT_FALSE(state.mapOverlayVisible);
    EXPECT_FLOAT_EQ(state.mapOverlayZoom, 4.0f);
}

TEST(MapOverlayGeometry, AngleDiffWrapsIntoPlusMinusPi) {
    const float pi = std::numbers::pi_v<float>;
    const struct {
        float a;
        float b;
        float expected;
    } cases[] = {
        {0.5f, 0.25f, 0.25f}, {3.0f, -3.0f, 6.0f - 6.2831855f}, {-3.0f, 3.0f, 6.2831855f - 6.0f},
        {7.0f * pi, 0.0f, pi}, {0.0f, 0.0f, 0.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.a << " - " << test.b);
        EXPECT_NEAR(angleDiff(test.a, test.b), test.expected, 2e-5f);
        EXPECT_LE(std::fabs(angleDiff(test.a, test.b)), 3.1415927f);
    }
}

TEST(MapOverlayGeometry, PointSegmentDistanceClampsToTheEnds) {
    const struct {
        float px, py, ax, ay, bx, by, expected;
    } cases[] = {
        {5, 3, 0, 0, 10, 0, 3},     // above the middle
        {-3, 4, 0, 0, 10, 0, 5},    // before the start
        {13, 4, 0, 0, 10, 0, 5},    // past the end
        {3, 4, 0, 0, 0.0005f, 0, 5},  // a segment shorter than 1e-3: distance to its start
        {1, 1, 2, 2, 2, 2, std::sqrt(2.0f)},
    };
    for (const auto& test : cases) {
        EXPECT_NEAR(pointSegmentDistance(test.px, test.py, test.ax, test.ay, test.bx, test.by), test.expected, 1e-4f);
    }
}

TEST(MapOverlayGeometry, CellSizeFitsTheMazeIntoSeventyPercentAndNeverBelowTwo) {
    EXPECT_NEAR(mapOverlayCellSize(1280, 720, 1.0f), 0.7f * 720.0f / 109.0f, 1e-4f);  // 4.62
    EXPECT_NEAR(mapOverlayCellSize(640, 320, 4.0f), 0.7f * 320.0f / 109.0f * 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(mapOverlayCellSize(200, 100, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(mapOverlayCellSize(0, 0, 12.0f), 2.0f);
}

TEST_F(MapOverlay, DrawsNothingWhileHiddenOrWithoutAMazeOrPixels) {
    const std::vector<std::uint8_t> original = uniformFrame(200);
    std::vector<std::uint8_t> pixels = original;
    engineState.raycast.mapOverlayVisible = false;
    drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
    EXPECT_EQ(pixels, original);
    engineState.raycast.mapOverlayVisible = true;
    engineState.raycast.map = nullptr;
    drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
    EXPECT_EQ(pixels, original);
    engineState.raycast.map = &grid_;
    drawMapOverlay(currentFrame(), nullptr, framePitch, frameWidth, frameHeight);
}

TEST_F(MapOverlay, DarkensEveryChannelToSeventyPercentAndKeepsAlpha) {
    // Behind the player, away from walls and the marker: only the darkening.
    const struct {
        std::uint8_t value;
        int expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {100, 70}, {255, 178}};
    for (const auto& test : cases) {
        std::vector<std::uint8_t> pixels = uniformFrame(test.value, 77);
        drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
        int x = 0;
        int y = 0;
        screenPixel(2.5f, 12.5f, x, y);
        EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{test.expected, test.expected, test.expected}));
        for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 77);
    }
}

TEST_F(MapOverlay, TheMarkerCoversExactlyThePixelsWithinAThirdOfACellOfTheCentre) {
    std::vector<std::uint8_t> pixels = uniformFrame(100);
    drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
    const float radius = 0.35f * mapOverlayCellSize(frameWidth, frameHeight, 4.0f);
    int marked = 0;
    for (int y = 150; y <= 170; ++y) {
        for (int x = 310; x < 320; ++x) {
            // Behind the player (facing +x) the sight cone does not reach.
            if (320 - x <= std::abs(y - 160)) continue;
            const float dist = std::hypot(static_cast<float>(x - 320), static_cast<float>(y - 160));
            const Bgr seen = pixelAt(pixels, x, y);
            if (dist < radius) {
                ++marked;
                EXPECT_GT(seen.r, 70) << x << "," << y;
                EXPECT_EQ(seen.g, seen.b);
                EXPECT_LT(seen.g, 70);
            } else {
                EXPECT_EQ(seen, (Bgr{70, 70, 70})) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(marked, 4);  // (318, 159..161) and (319, 160)
    const Bgr centre = pixelAt(pixels, 320, 160);  // t = 0.9: 70 * 0.1 + 255 * 0.9
    EXPECT_EQ(centre, (Bgr{static_cast<int>(7.0f + 64 * 0.9f), static_cast<int>(7.0f + 64 * 0.9f), 236}));
}

TEST_F(MapOverlay, TheSightConeTintsOpenFloorAheadUpToTheFirstWall) {
    std::vector<std::uint8_t> pixels = uniformFrame(100);
    drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
    int x = 0;
    int y = 0;
    screenPixel(7.5f, 10.5f, x, y);  // two cells ahead: m = 0.22
    const Bgr ahead = pixelAt(pixels, x, y);
    EXPECT_NEAR(ahead.r, 70 * 0.78 + 255 * 0.22, 1.5);
    EXPECT_NEAR(ahead.g, 70 * 0.78 + 51 * 0.22, 1.5);
    EXPECT_EQ(ahead.g, ahead.b);
    screenPixel(3.5f, 10.5f, x, y);  // behind
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
    screenPixel(5.5f, 5.0f, x, y);  // 90 degrees off the view, outside the cone
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
    screenPixel(12.5f, 10.5f, x, y);  // beyond the wall at x 10
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
}

TEST_F(MapOverlay, WallStrokesShowOnlyBesideExploredFloor) {
    explore(9, 10);
    std::vector<std::uint8_t> pixels = uniformFrame(100);
    drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
    const Bgr stroke{static_cast<int>(0.15f * 70 + 0.85f * 230), static_cast<int>(0.15f * 70 + 0.85f * 191),
                     static_cast<int>(0.15f * 70 + 0.85f * 153)};
    int x = 0;
    int y = 0;
    // Wall cell (10, 11) touches the explored (9, 10) diagonally: its stroke
    // north, with explored floor beside it, shows; the one south does not.
    screenPixel(10.5f, 11.2f, x, y);
    EXPECT_EQ(pixelAt(pixels, x, y), stroke);
    screenPixel(10.5f, 11.8f, x, y);
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
    // Wall cell (10, 13) has no explored neighbour at all.
    screenPixel(10.5f, 13.5f, x, y);
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
    // The far wall at x 30 touches only unexplored floor.
    screenPixel(30.5f, 10.5f, x, y);
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
    // Off the stroke's line, inside the same cell: no stroke.
    screenPixel(10.1f, 10.5f, x, y);
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
}

TEST_F(MapOverlay, ALoneWallCellIsADotBesideExploredFloor) {
    std::vector<std::string> rows(13, std::string(13, '.'));
    rows[12][12] = 'X';
    grid_ = gridFromRows(rows);
    explore(11, 12);
    std::vector<std::uint8_t> pixels = uniformFrame(100);
    drawMapOverlay(currentFrame(), pixels.data(), framePitch, frameWidth, frameHeight);
    int x = 0;
    int y = 0;
    screenPixel(12.5f, 12.5f, x, y);
    EXPECT_NE(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
    screenPixel(12.5f, 12.85f, x, y);
    EXPECT_EQ(pixelAt(pixels, x, y), (Bgr{70, 70, 70}));
}

// Both ways of drawing the map over the real maze, partly explored, from
// poses in rooms, in corridors and at the maze's edge, at the smallest, the
// first and the largest zoom, on frames of other sizes than 2:1 too.
class MapOverlayPaths : public testing::DungeonTest {
protected:
    void TearDown() override {
        mapOverlayPath = MapOverlayPath::markedPixels;
        DungeonTest::TearDown();
    }

    static std::vector<std::uint8_t> drawn(MapOverlayPath path, int width, int height, const std::vector<std::uint8_t>& under) {
        mapOverlayPath = path;
        std::vector<std::uint8_t> pixels = under;
        drawMapOverlay(currentFrame(), pixels.data(), static_cast<std::size_t>(width) * 4, width, height);
        return pixels;
    }
};

TEST_F(MapOverlayPaths, OnlyTheMarkedPixelsThroughEveryRuleGiveTheSameBytesAsEveryPixel) {
    RaycastState& state = engineState.raycast;
    state.map = &basementMap;
    state.mapOverlayVisible = true;
    std::mt19937 random(37);
    state.exploredMap.assign(basementCellCount, 0);
    for (std::uint8_t& cell : state.exploredMap) cell = random() % 3 == 0 ? 0 : 1;
    struct Pose {
        float x;
        float y;
        float angle;
    };
    // The last two stand on a grid corner and on a cell's edge, where rays
    // run along grid lines and through corners.
    const Pose poses[] = {{29.5f, 107.5f, -1.5707964f}, {2.5f, 106.5f, 0.3f},      {29.5f, 9.35f, 2.9f},
                          {0.2f, 0.3f, -2.2f},         {57.9f, 54.01f, 0.7854f}, {17.25f, 61.75f, 4.0f},
                          {29.0f, 107.0f, -2.3561945f}, {29.5f, 104.0f, -1.5707964f}};
    const struct {
        int width;
        int height;
    } sizes[] = {{640, 320}, {1280, 640}, {301, 97}};
    // A narrower and a wider cone, and one past a half turn, which has none.
    const double fovMuls[] = {1.0, 0.3, 1.7, 2.2};
    for (const auto size : sizes) {
        std::vector<std::uint8_t> under(static_cast<std::size_t>(size.width) * size.height * 4);
        for (std::uint8_t& byte : under) byte = static_cast<std::uint8_t>(random());
        for (const double fovMul : fovMuls) {
            if (size.width > 640 && fovMul != 1.0) continue;  // the large frame once: it is slow to draw
            appConfig["raycastFovMul"] = fovMul;
            for (const Pose pose : poses) {
                for (const float zoom : {1.0f, 4.0f, 12.0f}) {
                    state.player = RaycastPlayer{pose.x, pose.y, pose.angle, std::numbers::pi_v<float> / 2.0f};
                    state.mapOverlayZoom = zoom;
                    const auto every = drawn(MapOverlayPath::everyPixel, size.width, size.height, under);
                    ASSERT_EQ(drawn(MapOverlayPath::markedPixels, size.width, size.height, under), every)
                        << size.width << "x" << size.height << " at (" << pose.x << ", " << pose.y << ") angle "
                        << pose.angle << " zoom " << zoom << " fov x" << fovMul;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tavrin
