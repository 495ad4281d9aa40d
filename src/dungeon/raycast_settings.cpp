#include "dungeon/raycast_settings.h"

#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/config.h"

namespace tavrin {

RaycastSettings raycastSettings;

namespace {

constexpr float lightRange = 6.0f;
const float narrowestFov = degreesToRadians(1.0f);
const float widestFov = degreesToRadians(179.0f);

float configFloatWithin(const char* key, float fallback, const float (&range)[2]) {
    return std::clamp(configFloat(key, fallback), range[0], range[1]);
}

int configSamples() { return static_cast<int>(std::clamp<std::int64_t>(configInt("raycastSupersample", 1), 1, 8)); }

std::uint32_t roundedFps(double fps) {
    if (!(fps > 0.0)) return 0;
    if (fps >= 999.0) return 999;
    return static_cast<std::uint32_t>(std::lround(fps));
}

}  // namespace

void reloadRaycastSettings() {
    raycastSettings.visualScale = configFloatWithin("raycastScale", 3.0f, raycastScaleRange);
    raycastSettings.falloffMul = configFloatWithin("raycastFalloffMul", 0.85f, raycastFalloffRange);
    raycastSettings.fovMul = configFloat("raycastFovMul", 1.0f);
    raycastSettings.supersample = configSamples();
    raycastSettings.torchRange = lightRange;
    raycastSettings.forceGpu = configBool("raycastForceGpu", false);
}

int supersampleForResolution(int samples, int width, int height) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(0, width)) * static_cast<std::uint64_t>(std::max(0, height));
    if (pixels >= 2073600) return 1;
    if (pixels >= 921600) return std::min(samples, 2);
    return samples;
}

float effectiveFov(float fov, float fovMul) {
    const float fovTimesMul = fov * fovMul;
    if (!(fovTimesMul >= narrowestFov)) return narrowestFov;  // also not a number
    return std::min(fovTimesMul, widestFov);
}

RaycastConstants fillRaycastConstants(const EngineState& engine, const BasementGrid& grid, std::uint32_t width,
                                      std::uint32_t height) {
    const RaycastState& state = engine.raycast;
    RaycastConstants block;
    block.playerX = state.player.x;
    block.playerY = state.player.y;
    block.playerAngle = state.player.angle;
    block.playerFOV = state.player.fov;
    block.screenWidth = width;
    block.screenHeight = height;
    block.mapWidth = static_cast<std::uint32_t>(grid[0].size());
    block.mapHeight = static_cast<std::uint32_t>(grid.size());
    block.visualScale = raycastSettings.visualScale;
    block.torchRange = raycastSettings.torchRange;
    block.falloffMul = raycastSettings.falloffMul;
    block.fovMul = raycastSettings.fovMul;
    const float bounded = effectiveFov(block.playerFOV, block.fovMul);
    if (bounded != block.playerFOV * block.fovMul) {
        block.playerFOV = bounded;
        block.fovMul = 1.0f;
    }
    block.supersample = static_cast<std::uint32_t>(
        supersampleForResolution(raycastSettings.supersample, engine.clientWidth, engine.clientHeight));
    block.wallHeightUnits = 1.0f;
    block.measuredFPS = roundedFps(engine.measuredFps);
    block.mapOverlayZoom = state.mapOverlayVisible ? state.mapOverlayZoom : 0.0f;
    return block;
}

}  // namespace tavrin
