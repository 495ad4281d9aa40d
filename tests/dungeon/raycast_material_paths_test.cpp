// The dungeon view drawn with the materials worked out eight rows at a time
// must be the picture of the rows worked out one by one, byte for byte, on
// any pose, with the overlays, on one worker or many.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dungeon/basement_map.h"
#include "dungeon/ghost_asset.h"
#include "dungeon/ghost_chase.h"
#include "dungeon/map_overlay.h"
#include "dungeon/material_rows.h"
#include "dungeon/raycast_renderer.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"
#include "dungeon_test_support.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"

namespace tavrin {
namespace {

constexpr float north = -std::numbers::pi_v<float> / 2.0f;

struct Pose {
    float x;
    float y;
    float angle;
};

// A ghost of a few frames of one colour with a see-through left half, so
// the billboard blends over the wall behind it.
GhostAsset halfSeeThroughGhost() {
    GhostAsset asset;
    asset.frames.resize(4);
    for (std::size_t i = 0; i < asset.frames.size(); ++i) {
        GhostFrame& frame = asset.frames[i];
        frame.width = frame.height = 256;
        frame.rgba.resize(ghostSpriteBytes);
        for (std::size_t t = 0; t < 65536; ++t) {
            frame.rgba[t * 4] = 200;
            frame.rgba[t * 4 + 1] = static_cast<std::uint8_t>(40 * i);
            frame.rgba[t * 4 + 2] = 90;
            frame.rgba[t * 4 + 3] = t % 256 < 128 ? 0 : 255;
        }
    }
    asset.firstActorFrame = 0;
    asset.actorEndFrame = asset.frames.size();
    asset.actorStartTime = 0.0;
    asset.loadId = 77;
    return asset;
}

class MaterialPaths : public testing::DungeonTest {
protected:
    void SetUp() override {
        if (!vectorMaterialsAvailable()) GTEST_SKIP() << "no vector unit for the materials on this processor";
        DungeonTest::SetUp();
        ghostChase = GhostChaseState{};
        enterDungeon();
    }
    void TearDown() override {
        materialPath = saved;
        hideMapOverlay(engineState.raycast);
        ghostChase = GhostChaseState{};
        DungeonTest::TearDown();
    }

    // The poses of the benchmark (start, up the corridor of columns, facing
    // a wall, turned), and random ones anywhere in the maze, walls included.
    static std::vector<Pose> poses() {
        std::vector<Pose> list = {{29.5f, 107.5f, north},        {2.5f, 106.5f, north},
                                  {29.5f, 9.35f, north},         {29.5f, 107.5f, north + 2.1f},
                                  {29.5f, 107.5f, north + 4.4f}, {12.25f, 60.75f, 0.3f}};
        std::mt19937 random(2326);
        std::uniform_real_distribution<float> x(0.5f, 40.0f);
        std::uniform_real_distribution<float> y(0.5f, 120.0f);
        std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
        for (int n = 0; n < 10; ++n) list.push_back({x(random), y(random), angle(random)});
        return list;
    }

    static void place(const Pose& pose) {
        RaycastPlayer& player = engineState.raycast.player;
        player.x = pose.x;
        player.y = pose.y;
        player.angle = pose.angle;
    }

    static std::vector<std::uint8_t> wholeFrame(MaterialPath path, int width, int height) {
        materialPath = path;
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 5);
        renderDungeonFrame(engineState, runtime(), basementMap, pixels.data(), std::uint64_t(width) * 4, width,
                          height);
        return pixels;
    }

    static std::vector<std::uint8_t> columns(MaterialPath path, int width, int height, int samples, int workers) {
        materialPath = path;
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 5);
        const int chunk = (width + workers - 1) / workers;
        renderPool.dispatch(static_cast<std::uint32_t>(workers), [&](int task) {
            const int x0 = task * chunk;
            renderColumns(basementMap, engineState.raycast.player, pixels.data(), std::uint64_t(width) * 4, width,
                          height, samples, x0, std::min(x0 + chunk, width));
        });
        return pixels;
    }

    MaterialPath saved = materialPath;
};

TEST_F(MaterialPaths, EveryPoseIsTheSameFrameOnBothPaths) {
    raycastSettings.falloffMul = 0.85f;
    for (const Pose& pose : poses()) {
        SCOPED_TRACE(::testing::Message() << "pose " << pose.x << ", " << pose.y << " facing " << pose.angle);
        place(pose);
        // A 2:1 frame and an odd one whose column groups end short.
        EXPECT_EQ(wholeFrame(MaterialPath::vector, 320, 160), wholeFrame(MaterialPath::scalar, 320, 160));
        EXPECT_EQ(wholeFrame(MaterialPath::vector, 211, 127), wholeFrame(MaterialPath::scalar, 211, 127));
    }
}

TEST_F(MaterialPaths, TheMapAndTheGhostOverEitherPathGiveTheSameFrame) {
    ghostChase.asset = halfSeeThroughGhost();
    ghostChase.active = true;
    ghostChase.elapsed = 1.0;
    showMapOverlay(engineState.raycast);
    engineState.raycast.mapOverlayZoom = 4.0f;
    for (const Pose& pose : poses()) {
        SCOPED_TRACE(::testing::Message() << "pose " << pose.x << ", " << pose.y << " facing " << pose.angle);
        place(pose);
        ghostChase.ghostX = pose.x + 3.0f * std::cos(pose.angle);
        ghostChase.ghostY = pose.y + 3.0f * std::sin(pose.angle);
        const std::vector<std::uint8_t> vector = wholeFrame(MaterialPath::vector, 320, 160);
        EXPECT_EQ(vector, wholeFrame(MaterialPath::scalar, 320, 160));
    }
}

TEST_F(MaterialPaths, OneWorkerAndEightWorkersOnEitherPathWriteTheSameBytes) {
    const struct {
        int width;
        int height;
        int samples;
    } shapes[] = {{640, 320, 4}, {256, 128, 1}, {97, 203, 2}};
    for (const auto& shape : shapes) {
        for (const Pose& pose : {poses()[0], poses()[1], poses()[2], poses()[8]}) {
            SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height << " pose " << pose.x << ", "
                                            << pose.y);
            place(pose);
            const auto reference = columns(MaterialPath::scalar, shape.width, shape.height, shape.samples, 1);
            EXPECT_EQ(columns(MaterialPath::scalar, shape.width, shape.height, shape.samples, 8), reference);
            EXPECT_EQ(columns(MaterialPath::vector, shape.width, shape.height, shape.samples, 1), reference);
            EXPECT_EQ(columns(MaterialPath::vector, shape.width, shape.height, shape.samples, 8), reference);
        }
    }
}

}  // namespace
}  // namespace tavrin
