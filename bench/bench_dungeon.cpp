// The dungeon's hot paths on the processor: rays through the maze (random
// rays from open cells, and rays up the long corridor of column 29), the fog
// of war after a turn, and an empty dispatch and strip run on the render pool.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dungeon/basement_map.h"
#include "dungeon/cast_ray.h"
#include "dungeon/dungeon_runtime.h"
#include "dungeon/explored_map.h"
#include "dungeon/ghost_asset.h"
#include "dungeon/ghost_billboard.h"
#include "dungeon/ghost_chase.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "ghost_clip_bench.h"

namespace {

// The dungeon view's own state between frames.
tavrin::DungeonRuntime dungeonRun;

using namespace tavrin;

struct Ray {
    float x, y, dx, dy;
};

std::vector<Ray> randomOpenRays(std::size_t count) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Ray> rays;
    rays.reserve(count);
    while (rays.size() < count) {
        const int cx = static_cast<int>(random() % basementMapWidth);
        const int cy = static_cast<int>(random() % basementMapHeight);
        if (isSolidCell(basementMap, cx, cy)) continue;
        const float angle = 6.2831855f * unit(random);
        rays.push_back({cx + unit(random), cy + unit(random), std::cos(angle), std::sin(angle)});
    }
    return rays;
}

void castRayRandom(benchmark::State& state) {
    const std::vector<Ray> rays = randomOpenRays(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ & 4095];
        benchmark::DoNotOptimize(castRay(basementMap, ray.x, ray.y, ray.dx, ray.dy));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(castRayRandom);

void castRayCorridor(benchmark::State& state) {
    // From the start cell up column 29: 98 cells of floor before the wall.
    std::vector<Ray> rays;
    for (int i = 0; i < 256; ++i) {
        const float angle = -1.5707964f + (static_cast<float>(i) - 128.0f) * 1e-5f;
        rays.push_back({29.5f, 107.5f, std::cos(angle), std::sin(angle)});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ & 255];
        benchmark::DoNotOptimize(castRay(basementMap, ray.x, ray.y, ray.dx, ray.dy));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(castRayCorridor);

void exploredMapAfterATurn(benchmark::State& state) {
    RaycastState raycast;
    raycast.map = &basementMap;
    findPlayerStart(basementMap, raycast.player);
    ExploredViewCache cache;
    const int clientWidth = static_cast<int>(state.range(0));
    updateExploredMap(raycast, clientWidth, cache);
    float turn = 0.01f;
    for (auto _ : state) {
        raycast.player.angle += turn;
        turn = -turn;
        updateExploredMap(raycast, clientWidth, cache);
        benchmark::DoNotOptimize(raycast.exploredRevision);
    }
}
// 160 rays at the 640-pixel window, 384 (the most) from 1536 pixels up.
BENCHMARK(exploredMapAfterATurn)->Arg(640)->Arg(1536)->Unit(benchmark::kMicrosecond);

void emptyRenderPoolDispatch(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    renderPool.dispatch(n, [](int) {});  // threads start here, outside the timing
    for (auto _ : state) renderPool.dispatch(n, [](int) {});
}
BENCHMARK(emptyRenderPoolDispatch)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A strip run of empty strips on n threads as a frame makes it: the caller
// and n - 1 workers, 4 strips a thread. The workers it wakes must still
// arrive and finish.
void emptyRenderPoolStrips(benchmark::State& state) {
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    renderPool.runStrips(threads - 1, 4 * threads, [](int) {});
    for (auto _ : state) renderPool.runStrips(threads - 1, 4 * threads, [](int) {});
}
BENCHMARK(emptyRenderPoolStrips)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ghostExtraction(benchmark::State& state) {
    const VdxVideo video = benchGhostClip(120);
    for (auto _ : state) benchmark::DoNotOptimize(extractGhostFrames(video));
    state.SetItemsProcessed(state.iterations() * 120);
}
BENCHMARK(ghostExtraction)->Unit(benchmark::kMillisecond);

// The ghost chasing ten cells ahead of the start pose.
void startChase() {
    enterRaycastMode(engineState, dungeonRun);
    GhostAsset asset = buildGhostAsset(benchGhostClip(120));
    ghostChase.asset = std::move(asset);
    ghostChase.active = true;
    ghostChase.ghostX = engineState.raycast.player.x;
    ghostChase.ghostY = engineState.raycast.player.y - 10.0f;
}

void ghostBillboardBothFramesChange(benchmark::State& state) {
    startChase();
    double time = 0.0;
    for (auto _ : state) {
        time += 2.0 / 15.0;  // two frames on: both areas are copied
        ghostChase.elapsed = std::fmod(time, 4.0);
        benchmark::DoNotOptimize(buildGhostBillboard().data());
    }
}
BENCHMARK(ghostBillboardBothFramesChange)->Unit(benchmark::kMicrosecond);

void ghostBillboardDrawnIntoAPicture(benchmark::State& state) {
    startChase();
    ghostChase.ghostY = engineState.raycast.player.y - 1.2f;  // near: the sprite covers the picture
    ghostChase.elapsed = 5.0;
    std::vector<std::uint8_t> pixels(640 * 320 * 4, 0);
    for (auto _ : state) {
        drawGhostBillboard(engineState.raycast.map, engineState.raycast.player, pixels.data(), 640 * 4, 640, 320);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(ghostBillboardDrawnIntoAPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
