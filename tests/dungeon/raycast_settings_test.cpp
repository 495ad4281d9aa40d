#include "dungeon/raycast_settings.h"

#include <cmath>
#include <cstring>

#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonTest;

constexpr float radiansPerDegree = 3.1415927f / 180.0f;

class RaycastSettingsTest : public DungeonTest {};

TEST_F(RaycastSettingsTest, DefaultsWithoutKeys) {
    raycastSettings = {9.0f, 9.0f, 9.0f, 9, 9.0f};
    reloadRaycastSettings();
    EXPECT_FLOAT_EQ(raycastSettings.visualScale, 3.0f);
    EXPECT_FLOAT_EQ(raycastSettings.falloffMul, 0.85f);
    EXPECT_FLOAT_EQ(raycastSettings.fovMul, 1.0f);
    EXPECT_EQ(raycastSettings.supersample, 1);
    EXPECT_FLOAT_EQ(raycastSettings.torchRange, 6.0f);

    const RaycastConstants block = fillRaycastConstants(engineState, basementMap, 640, 320);
    EXPECT_FLOAT_EQ(block.visualScale, 3.0f);
    EXPECT_FLOAT_EQ(block.torchRange, 6.0f);
    EXPECT_FLOAT_EQ(block.falloffMul, 0.85f);
    EXPECT_FLOAT_EQ(block.fovMul, 1.0f);
    EXPECT_EQ(block.supersample, 1u);
    EXPECT_FLOAT_EQ(block.wallHeightUnits, 1.0f);
    EXPECT_EQ(block.mapWidth, 59u);
    EXPECT_EQ(block.mapHeight, 109u);
    EXPECT_EQ(block.screenWidth, 640u);
    EXPECT_EQ(block.screenHeight, 320u);
}

TEST_F(RaycastSettingsTest, KeysAreReadAndValuesThatAreNotNumbersTakeTheDefault) {
    struct Case {
        const char* key;
        nlohmann::json value;
        float visualScale;
        float falloffMul;
        float fovMul;
        int supersample;
    };
    const Case cases[] = {
        {"raycastScale", 5, 5.0f, 0.85f, 1.0f, 1},
        {"raycastScale", 2.5, 2.5f, 0.85f, 1.0f, 1},
        {"raycastScale", "big", 3.0f, 0.85f, 1.0f, 1},
        {"raycastScale", true, 3.0f, 0.85f, 1.0f, 1},
        {"raycastFalloffMul", 0.5, 3.0f, 0.5f, 1.0f, 1},
        {"raycastFalloffMul", nullptr, 3.0f, 0.85f, 1.0f, 1},
        {"raycastFovMul", 1.25, 3.0f, 0.85f, 1.25f, 1},
        {"raycastFovMul", nlohmann::json::object(), 3.0f, 0.85f, 1.0f, 1},
        {"raycastSupersample", 4, 3.0f, 0.85f, 1.0f, 4},
        {"raycastSupersample", 3.7, 3.0f, 0.85f, 1.0f, 3},
        {"raycastSupersample", 12, 3.0f, 0.85f, 1.0f, 8},
        {"raycastSupersample", 0, 3.0f, 0.85f, 1.0f, 1},
        {"raycastSupersample", -3, 3.0f, 0.85f, 1.0f, 1},
        {"raycastSupersample", "4", 3.0f, 0.85f, 1.0f, 1},
        {"raycastSupersample", false, 3.0f, 0.85f, 1.0f, 1},
        // A count beyond every type is as many as there may be, not -1.
        {"raycastSupersample", 18446744073709551615ull, 3.0f, 0.85f, 1.0f, 8},
        {"raycastSupersample", 4e96, 3.0f, 0.85f, 1.0f, 8},
        {"raycastSupersample", -1e30, 3.0f, 0.85f, 1.0f, 1},
        // Kept within their bounds, and beyond float's range the default.
        {"raycastScale", 1e-12, 0.01f, 0.85f, 1.0f, 1},
        {"raycastScale", 0.0, 0.01f, 0.85f, 1.0f, 1},
        {"raycastScale", -7, 0.01f, 0.85f, 1.0f, 1},
        {"raycastScale", 100, 100.0f, 0.85f, 1.0f, 1},
        {"raycastScale", 1e38, 100.0f, 0.85f, 1.0f, 1},
        {"raycastScale", 1e39, 3.0f, 0.85f, 1.0f, 1},
        {"raycastFalloffMul", -1e39, 3.0f, 0.85f, 1.0f, 1},
        {"raycastFalloffMul", -1e30, 3.0f, -100.0f, 1.0f, 1},
        {"raycastFalloffMul", 1e30, 3.0f, 100.0f, 1.0f, 1},
        {"raycastFalloffMul", -2.5, 3.0f, -2.5f, 1.0f, 1},
        {"raycastFovMul", 1e39, 3.0f, 0.85f, 1.0f, 1},
        {"raycastFovMul", -1e39, 3.0f, 0.85f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        appConfig = nlohmann::json::object();
        appConfig[c.key] = c.value;
        reloadRaycastSettings();
        const std::string label = std::string(c.key) + " = " + c.value.dump();
        EXPECT_FLOAT_EQ(raycastSettings.visualScale, c.visualScale) << label;
        EXPECT_FLOAT_EQ(raycastSettings.falloffMul, c.falloffMul) << label;
        EXPECT_FLOAT_EQ(raycastSettings.fovMul, c.fovMul) << label;
        EXPECT_EQ(raycastSettings.supersample, c.supersample) << label;
        // The block reads the same keys itself, with the same rules.
        const RaycastConstants block = fillRaycastConstants(engineState, basementMap, 640, 320);
        EXPECT_FLOAT_EQ(block.visualScale, c.visualScale) << label;
        EXPECT_FLOAT_EQ(block.falloffMul, c.falloffMul) << label;
        EXPECT_FLOAT_EQ(block.fovMul, c.fovMul) << label;
        EXPECT_EQ(block.supersample, static_cast<std::uint32_t>(c.supersample)) << label;
    }
}

TEST_F(RaycastSettingsTest, TheBlockCarriesTheSettingsAsLastReadNotTheConfigurationSinceThen) {
    appConfig["raycastScale"] = 4;
    appConfig["raycastSupersample"] = 2;
    reloadRaycastSettings();
    appConfig["raycastScale"] = 9;
    appConfig["raycastSupersample"] = 8;
    const RaycastConstants block = fillRaycastConstants(engineState, basementMap, 640, 320);
    EXPECT_FLOAT_EQ(block.visualScale, 4.0f);
    EXPECT_EQ(block.supersample, 2u);
    reloadRaycastSettings();
    EXPECT_FLOAT_EQ(fillRaycastConstants(engineState, basementMap, 640, 320).visualScale, 9.0f);
}

TEST(SupersampleForResolution, LowersTheCountForLargeViews) {
    struct Case {
        int samples;
        int width;
        int height;
        int result;
    };
    const Case cases[] = {
        {4, 1024, 512, 4},  {4, 1280, 720, 2},  {4, 1600, 900, 2},  {4, 1920, 1080, 1}, {4, 3840, 2160, 1},
        {4, 1279, 720, 4},  {1, 1280, 720, 1},  {8, 1920, 1079, 2}, {4, -1920, 1080, 4}, {4, 1920, -5, 4},
        {4, 65536, 65536, 1}, {12, 640, 320, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(supersampleForResolution(c.samples, c.width, c.height), c.result) << c.width << " x " << c.height;
    }
}

TEST_F(RaycastSettingsTest, TheBlocksSampleCountFollowsTheClientSizeNotTheArguments) {
    struct Case {
        int samplesKey;
        int clientWidth;
        int clientHeight;
        std::uint32_t samples;
    };
    const Case cases[] = {
        {4, 1024, 512, 4}, {4, 1280, 720, 2}, {4, 1600, 900, 2}, {4, 1920, 1080, 1}, {4, 2048, 1024, 1},
        {12, 1200, 600, 8}, {-2, 640, 320, 1},
    };
    for (const Case& c : cases) {
        appConfig["raycastSupersample"] = c.samplesKey;
        reloadRaycastSettings();
        engineState.clientWidth = c.clientWidth;
        engineState.clientHeight = c.clientHeight;
        EXPECT_EQ(fillRaycastConstants(engineState, basementMap, 640, 320).supersample, c.samples)
            << c.samplesKey << " at " << c.clientWidth << " x " << c.clientHeight;
    }
}

TEST_F(RaycastSettingsTest, MeasuredFrameRateIsRoundedAndClamped) {
    struct Case {
        double measured;
        std::uint32_t block;
    };
    const Case cases[] = {{0.0, 0},     {0.4, 0},     {0.5, 1},        {59.5, 60},  {998.4, 998},
                          {998.6, 999}, {1500.0, 999}, {-3.0, 0},      {1e300, 999}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        engineState.measuredFps = c.measured;
        EXPECT_EQ(fillRaycastConstants(engineState, basementMap, 640, 320).measuredFPS, c.block) << c.measured;
    }
}

TEST_F(RaycastSettingsTest, OverlayZoomOnlyWhileTheOverlayIsShown) {
    engineState.raycast.mapOverlayZoom = 7.0f;
    EXPECT_FLOAT_EQ(fillRaycastConstants(engineState, basementMap, 640, 320).mapOverlayZoom, 0.0f);
    engineState.raycast = RaycastState{};
    engineState.raycast.mapOverlayVisible = true;
    EXPECT_FLOAT_EQ(fillRaycastConstants(engineState, basementMap, 640, 320).mapOverlayZoom, 4.0f);
}

TEST_F(RaycastSettingsTest, BlockCarriesThePoseAtItsFixedOffsets) {
    engineState.raycast.player = {29.5f, 107.5f, 4.712389f, 1.5707964f};
    engineState.raycast.mapOverlayVisible = true;
    appConfig["raycastSupersample"] = 4;
    reloadRaycastSettings();
    const RaycastConstants block = fillRaycastConstants(engineState, basementMap, 800, 400);
    unsigned char bytes[64];
    std::memcpy(bytes, &block, sizeof bytes);
    auto f32 = [&](int offset) {
        float v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    auto u32 = [&](int offset) {
        std::uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_FLOAT_EQ(f32(0), 29.5f);
    EXPECT_FLOAT_EQ(f32(4), 107.5f);
    EXPECT_FLOAT_EQ(f32(8), 4.712389f);
    EXPECT_FLOAT_EQ(f32(12), 1.5707964f);
    EXPECT_EQ(u32(16), 800u);
    EXPECT_EQ(u32(20), 400u);
    EXPECT_EQ(u32(24), 59u);
    EXPECT_EQ(u32(28), 109u);
    EXPECT_EQ(u32(48), 4u);
    EXPECT_FLOAT_EQ(f32(52), 1.0f);
    EXPECT_FLOAT_EQ(f32(60), 4.0f);
}

TEST(EffectiveFov, KeepsTheProductWithinOneAndOneHundredSeventyNineDegrees) {
    struct Case {
        float fovDegrees;
        float fovMul;
        float resultDegrees;
    };
    const Case cases[] = {
        {90, 1, 90},  {90, 1.5f, 135}, {90, 2, 179}, {200, 1, 179}, {180, 1, 179}, {90, 0, 1},
        {90, -1, 1},  {0, 1, 1},       {-90, 1, 1},  {-90, -1, 90}, {0.5f, 1, 1},  {178, 1, 178},
    };
    for (const Case& c : cases) {
        const float result = effectiveFov(c.fovDegrees * radiansPerDegree, c.fovMul);
        EXPECT_NEAR(result / radiansPerDegree, c.resultDegrees, 1e-3f) << c.fovDegrees << " x " << c.fovMul;
        const float t = std::tan(0.5f * result);
        EXPECT_TRUE(std::isfinite(t) && t > 0.0f) << c.fovDegrees << " x " << c.fovMul;
    }
    EXPECT_NEAR(effectiveFov(std::nanf(""), 1.0f) / radiansPerDegree, 1.0f, 1e-3f);
}

TEST_F(RaycastSettingsTest, TheBlockNeverCarriesAFieldOfViewThatTurnsTheProjectionInsideOut) {
    struct Case {
        float fovDegrees;
        nlohmann::json fovMul;
        float blockFovDegrees;
        float blockFovMul;
    };
    const Case cases[] = {
        {90, 1.5, 90, 1.5f}, {90, nullptr, 90, 1}, {200, 1, 179, 1}, {90, 3, 179, 1}, {90, 0, 1, 1}, {90, -2, 1, 1},
        {0, 1, 1, 1},        {120, 0.5, 120, 0.5f},
    };
    for (const Case& c : cases) {
        appConfig = nlohmann::json::object();
        if (!c.fovMul.is_null()) appConfig["raycastFovMul"] = c.fovMul;
        reloadRaycastSettings();
        engineState.raycast.player.fov = c.fovDegrees * radiansPerDegree;
        const RaycastConstants block = fillRaycastConstants(engineState, basementMap, 640, 320);
        EXPECT_NEAR(block.playerFOV / radiansPerDegree, c.blockFovDegrees, 1e-3f) << c.fovDegrees << " x " << c.fovMul.dump();
        EXPECT_FLOAT_EQ(block.fovMul, c.blockFovMul) << c.fovDegrees << " x " << c.fovMul.dump();
    }
}

}  // namespace
}  // namespace tavrin
