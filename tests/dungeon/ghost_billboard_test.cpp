#include "dungeon/ghost_billboard.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dungeon/ghost_chase.h"
#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

struct PairCase {
    double time;
    std::size_t firstActor;
    std::size_t actorEnd;
    std::size_t first;
    std::size_t second;
    float blend;
};

TEST(GhostFramePairs, PlayOnceThenSwingBetween64And16PastTheFirstActorFrame) {
    const PairCase cases[] = {
        {0.0, 10, 100, 0, 1, 0.0f},
        {4.9, 10, 100, 73, 74, 0.5f},   // f 73.5, below the loop end 74
        {5.0, 10, 100, 73, 74, 0.0f},   // f 75: one frame back from the loop end
        {10.0, 10, 100, 54, 55, 0.0f},  // f 150: 76 past the end, 20 back from it
        {4.0, 10, 100, 60, 61, 0.0f},
        {5.0, 10, 20, 19, 19, 0.0f},    // loop start and end both 19: it stays
        {0.6, 10, 20, 9, 10, 0.0f},
        {-1.0, 10, 100, 0, 1, 0.0f},
    };
    for (const PairCase& test : cases) {
        SCOPED_TRACE(::testing::Message() << "time " << test.time << " end " << test.actorEnd);
        const GhostFramePair pair = ghostFramePair(test.time, 15.0, test.firstActor, test.actorEnd);
        EXPECT_EQ(pair.first, test.first);
        EXPECT_EQ(pair.second, test.second);
        EXPECT_NEAR(pair.blend, test.blend, 1e-4);
    }
}

TEST(GhostFalloff, TenUnitsAwayIsFiveSixths) {
    EXPECT_NEAR(ghostDistanceFalloff(10.0f), 1.0f / 1.2f, 1e-6);
    EXPECT_FLOAT_EQ(ghostDistanceFalloff(0.0f), 1.0f);
}

std::uint32_t word(const GhostBillboard& block, std::size_t index) { return block[index]; }
float floatAt(const GhostBillboard& block, std::size_t index) { return std::bit_cast<float>(block[index]); }

// Frames whose texels all hold one colour; the first `empty` frames have no actor.
GhostAsset colouredAsset(std::size_t frames, std::size_t empty, std::uint8_t red, std::uint64_t loadId) {
    GhostAsset asset;
    asset.frames.resize(frames);
    for (std::size_t i = empty; i < frames; ++i) {
        GhostFrame& frame = asset.frames[i];
        frame.width = frame.height = 256;
        frame.rgba.resize(ghostSpriteBytes);
        for (std::size_t t = 0; t < 65536; ++t) {
            frame.rgba[t * 4] = red;
            frame.rgba[t * 4 + 1] = static_cast<std::uint8_t>(i);
            frame.rgba[t * 4 + 2] = 30;
            frame.rgba[t * 4 + 3] = 255;
        }
    }
    asset.firstActorFrame = empty;
    asset.actorEndFrame = frames;
    asset.actorStartTime = static_cast<double>(empty) / 15.0;
    asset.loadId = loadId;
    return asset;
}

class GhostBillboardTest : public testing::DungeonTest {
protected:
    void SetUp() override {
        DungeonTest::SetUp();
        ghostChase = GhostChaseState{};
        enterDungeon();
        // Forget the frames an earlier test left in the block.
        buildGhostBillboard();
    }
    void TearDown() override {
        ghostChase = GhostChaseState{};
        buildGhostBillboard();
        DungeonTest::TearDown();
    }

    static void chase(GhostAsset asset, float x, float y, double elapsed) {
        ghostChase.asset = std::move(asset);
        ghostChase.active = true;
        ghostChase.ghostX = x;
        ghostChase.ghostY = y;
        ghostChase.elapsed = elapsed;
    }
};

TEST_F(GhostBillboardTest, TheBlockCarriesTheGhostAndBothFrames) {
    chase(colouredAsset(6, 2, 100, 1), 12.5f, 40.25f, 2.0 / 15.0 + 0.35 + 1.5 / 15.0);
    const GhostBillboard& block = buildGhostBillboard();
    ASSERT_EQ(block.size(), ghostBillboardWordCount);
    EXPECT_EQ(word(block, 0), 1u);
    EXPECT_EQ(word(block, 1), 256u);
    EXPECT_EQ(word(block, 2), 256u);
    EXPECT_FLOAT_EQ(floatAt(block, 3), 12.5f);
    EXPECT_FLOAT_EQ(floatAt(block, 4), 40.25f);
    EXPECT_FLOAT_EQ(floatAt(block, 5), 1.0f);
    EXPECT_FLOAT_EQ(floatAt(block, 6), 3.0f * 1.4f);
    // f = 15 * elapsed = 2 + 5.25 + 1.5 = 8.75: frames 8 and... past the last (5).
    const GhostFramePair pair = ghostFramePair(ghostChase.elapsed, 15.0, 2, 6);
    EXPECT_FLOAT_EQ(floatAt(block, 7), pair.blend);
    const std::uint32_t expectA = 100u | static_cast<std::uint32_t>(pair.first) << 8 | 30u << 16 | 255u << 24;
    const std::uint32_t expectB = 100u | static_cast<std::uint32_t>(pair.second) << 8 | 30u << 16 | 255u << 24;
    EXPECT_EQ(word(block, ghostBillboardFrameAOffset), expectA);
    EXPECT_EQ(word(block, ghostBillboardFrameAOffset + 65535), expectA);
    EXPECT_EQ(word(block, ghostBillboardFrameBOffset), expectB);
    EXPECT_EQ(word(block, ghostBillboardFrameBOffset + 65535), expectB);
}

TEST_F(GhostBillboardTest, WithTheRaycastScaleFromTheConfiguration) {
    appConfig["raycastScale"] = 2.0;
    reloadRaycastSettings();
    chase(colouredAsset(3, 0, 1, 2), 1.0f, 1.0f, 0.0);
    EXPECT_FLOAT_EQ(floatAt(buildGhostBillboard(), 6), 2.8f);
}

TEST_F(GhostBillboardTest, NothingIsDrawnBeforeTheFirstActorFrameOrWithoutAGhost) {
    chase(colouredAsset(30, 10, 1, 3), 1.0f, 1.0f, 0.0);
    EXPECT_EQ(word(buildGhostBillboard(), 0), 0u) << "both frames of the pair are empty at time 0";
    ghostChase.active = false;
    EXPECT_EQ(word(buildGhostBillboard(), 0), 0u);
    ghostChase.active = true;
    ghostChase.asset.reset();
    EXPECT_EQ(word(buildGhostBillboard(), 0), 0u);
}

TEST_F(GhostBillboardTest, FramesAreCopiedOnlyWhenTheyChange) {
    chase(colouredAsset(4, 0, 50, 4), 1.0f, 1.0f, 0.0);
    const GhostBillboard& block = buildGhostBillboard();
    EXPECT_EQ(word(block, ghostBillboardFrameAOffset) & 0xFF, 50u);
    // The same frame of the same load again: its texels are not read again.
    ghostChase.asset->frames[0].rgba[0] = 51;
    buildGhostBillboard();
    EXPECT_EQ(word(block, ghostBillboardFrameAOffset) & 0xFF, 50u);
    // A new load whose frames lie at the very same addresses is copied.
    ghostChase.asset->loadId = 5;
    buildGhostBillboard();
    EXPECT_EQ(word(block, ghostBillboardFrameAOffset) & 0xFF, 51u);
    // While no ghost shows both are forgotten; the next one copies them again.
    ghostChase.asset->frames[0].rgba[0] = 52;
    ghostChase.active = false;
    buildGhostBillboard();
    ghostChase.active = true;
    buildGhostBillboard();
    EXPECT_EQ(word(block, ghostBillboardFrameAOffset) & 0xFF, 52u);
}

// A picture of 640 x 320 black pixels with alpha 7.
std::vector<std::uint8_t> blackPicture() {
    std::vector<std::uint8_t> pixels(640 * 320 * 4, 0);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 7;
    return pixels;
}

bool untouched(const std::vector<std::uint8_t>& pixels) { return pixels == blackPicture(); }

TEST_F(GhostBillboardTest, AGhostTenUnitsAheadIsDrawnAtFiveSixthsOfItsOpacityOnTheFloor) {
    // The start pose faces north up the long corridor of column 29.
    const RaycastPlayer& player = engineState.raycast.player;
    chase(colouredAsset(3, 0, 240, 6), player.x, player.y - 10.0f, 5.0);
    std::vector<std::uint8_t> pixels = blackPicture();
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    const std::uint8_t* centre = &pixels[(160 * 640 + 320) * 4];
    EXPECT_NEAR(centre[2], 240.0 / 1.2, 1.0) << "red";
    EXPECT_NEAR(centre[0], 30.0 / 1.2, 1.0) << "blue";
    EXPECT_NEAR(centre[1], 2.0 / 1.2, 1.0) << "green: the clip holds its last frame, 2";
    EXPECT_EQ(centre[3], 7) << "alpha byte left alone";
    // The sprite, fy * 4.2 / 10 tall, its row 248 on the floor line.
    const float fy = 160.0f / std::tan(std::numbers::pi_v<float> / 4);
    const float size = fy * 4.2f / 10.0f;
    const float top = 160.0f + fy * 3.0f / 10.0f - size * 248.0f / 256.0f;
    const int firstRow = static_cast<int>(std::floor(top));
    const int lastRow = static_cast<int>(std::ceil(top + size)) - 1;
    EXPECT_NE(pixels[(firstRow * 640 + 320) * 4 + 2], 0);
    EXPECT_EQ(pixels[((firstRow - 1) * 640 + 320) * 4 + 2], 0);
    EXPECT_NE(pixels[(lastRow * 640 + 320) * 4 + 2], 0);
    EXPECT_EQ(pixels[((lastRow + 1) * 640 + 320) * 4 + 2], 0);
}

TEST_F(GhostBillboardTest, AGhostAtDepthOneTenthOrBehindIsNotDrawn) {
    const RaycastPlayer& player = engineState.raycast.player;
    std::vector<std::uint8_t> pixels = blackPicture();
    chase(colouredAsset(3, 0, 240, 7), player.x, player.y - 0.1f, 5.0);
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    EXPECT_TRUE(untouched(pixels));
    chase(colouredAsset(3, 0, 240, 8), player.x, player.y - 0.11f, 5.0);
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    EXPECT_FALSE(untouched(pixels)) << "just beyond a tenth it shows";
    pixels = blackPicture();
    chase(colouredAsset(3, 0, 240, 9), player.x, player.y + 3.0f, 5.0);
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    EXPECT_TRUE(untouched(pixels));
}

TEST_F(GhostBillboardTest, AWallBetweenPlayerAndGhostHidesItsColumns) {
    // Column 29 runs north from the start; a ghost at (32.5, 103.5) stands in
    // the room beyond the corridor's east wall (column 31).
    const RaycastPlayer& player = engineState.raycast.player;
    ASSERT_TRUE(isSolidCell(basementMap, 31, 105));
    ASSERT_FALSE(isSolidCell(basementMap, 32, 103));
    chase(colouredAsset(3, 0, 240, 10), player.x + 3.0f, player.y - 4.0f, 5.0);
    std::vector<std::uint8_t> pixels = blackPicture();
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    EXPECT_TRUE(untouched(pixels));
    // The same ghost in the corridor shows.
    chase(colouredAsset(3, 0, 240, 11), player.x, player.y - 4.0f, 5.0);
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    EXPECT_FALSE(untouched(pixels));
}

TEST_F(GhostBillboardTest, AnyScaleIsDrawnWithoutOverflowingAnInteger) {
    // The scale as the settings record may hold it, straight: a tiny one
    // makes the sprite's texel step near 1e13, a huge one makes its size
    // infinite and its top not a number. A ghost a little off the centre
    // line, so that a sprite of almost no size still covers part of a column.
    const RaycastPlayer& player = engineState.raycast.player;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float scale;
        int mostChanged;  // pixels
        bool centre;      // the picture's centre shows the ghost
    } cases[] = {
        {1e-12f, 1, false}, {1e-30f, 1, false}, {0.0f, 0, false}, {-3.0f, 0, false},
        {-inf, 0, false},   {std::numeric_limits<float>::quiet_NaN(), 0, false},
        {1e34f, 640 * 320, true},  // larger than the screen, its middle texels on it
        {1e36f, 0, false},  // its size times its foot row overflows: its top is -inf
        {1e38f, 0, false},  {inf, 0, false},  // the size overflows: nothing to place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        raycastSettings.visualScale = c.scale;
        chase(colouredAsset(3, 0, 240, 20), player.x + 0.13f, player.y - 10.0f, 5.0);
        std::vector<std::uint8_t> pixels = blackPicture();
        drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
        const std::vector<std::uint8_t> black = blackPicture();
        int changed = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            changed += std::memcmp(&pixels[i], &black[i], 4) != 0 ? 1 : 0;
        }
        EXPECT_LE(changed, c.mostChanged);
        EXPECT_EQ(pixels[(160 * 640 + 320) * 4 + 2] != 0, c.centre);
    }
}

TEST_F(GhostBillboardTest, ScalesFromTheConfigurationAreKeptWithinTheirBounds) {
    chase(colouredAsset(3, 0, 1, 21), 1.0f, 1.0f, 0.0);
    for (const auto& [value, scale] : {std::pair{1e-12, 0.01f}, {1e38, 100.0f}, {-2.0, 0.01f}, {1e39, 3.0f}}) {
        appConfig["raycastScale"] = value;
        reloadRaycastSettings();
        EXPECT_FLOAT_EQ(floatAt(buildGhostBillboard(), 6), scale * 1.4f) << value;
    }
}

TEST_F(GhostBillboardTest, FadeScalesTheDrawing) {
    const RaycastPlayer& player = engineState.raycast.player;
    // Half way into the fade: t = 0.5 gives 0.5.
    chase(colouredAsset(3, 0, 240, 12), player.x, player.y - 10.0f, 0.175);
    std::vector<std::uint8_t> pixels = blackPicture();
    drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
    EXPECT_NEAR(pixels[(160 * 640 + 320) * 4 + 2], 240.0 * 0.5 / 1.2, 1.0);
}

}  // namespace
}  // namespace tavrin
