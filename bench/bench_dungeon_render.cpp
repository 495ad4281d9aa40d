// The dungeon view drawn on the processor: whole frames of renderRaycastView
// (columns on renderPool, ghost, centre dot, map, frame-rate digits, title)
// in the scenes that cost most, with median and p95 times, the map overlay
// alone, the column pass on
// 1, 2, 4 and 8 threads and with several strip widths, and a memcpy of the same frame timed in the same run
// as the yardstick.
//
//   bench_dungeon_render [frames per scene, default 60; the turn always takes 360]
//   bench_dungeon_render profile WIDTH HEIGHT FRAMES [map]
//                        whole frames of the 360-frame turn drawn on the
//                        calling thread alone (with the map at zoom 4), for
//                        a profiler such as callgrind
//
// A frame can take tens of milliseconds on a shared machine and every turn
// scene is 360 frames, so the default keeps a full run within minutes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench_percentile.h"
#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/dungeon_runtime.h"
#include "dungeon/ghost_asset.h"
#include "dungeon/ghost_chase.h"
#include "dungeon/map_overlay.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_renderer.h"
#include "dungeon/raycast_settings.h"
#include "dungeon/thread_pool.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "ghost_clip_bench.h"

namespace {

// The dungeon view's own state between frames.
tavrin::DungeonRuntime dungeonRun;

using namespace tavrin;
using Clock = std::chrono::steady_clock;

constexpr float north = -std::numbers::pi_v<float> / 2.0f;

struct Pose {
    const char* name;
    float x;
    float y;
    bool turning;  // a full turn over 360 frames
};

const Pose poses[] = {
    {"start pose", 29.5f, 107.5f, false},
    {"corridor of columns 1-3", 2.5f, 106.5f, false},
    {"wall filling the view", 29.5f, 9.35f, false},
    {"360-frame turn", 29.5f, 107.5f, true},
};

void placePose(const Pose& pose, int frame) {
    RaycastPlayer& player = engineState.raycast.player;
    player.x = pose.x;
    player.y = pose.y;
    player.angle = north + (pose.turning ? 2.0f * std::numbers::pi_v<float> * static_cast<float>(frame % 360) / 360.0f
                                         : 0.0f);
    ghostChase.ghostX = player.x + 3.0f * std::cos(player.angle);
    ghostChase.ghostY = player.y + 3.0f * std::sin(player.angle);
}

struct Timing {
    double median = 0;
    double p95 = 0;
};

Timing timeFrames(int frames, const std::function<void(int)>& frame) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    frame(0);  // warm: accumulators grown, workers started
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        frame(i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return {percentile(ms, 0.5), percentile(ms, 0.95)};
}

void runSize(int width, int height, int frames) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    std::vector<std::uint8_t> copy(pixels.size());
    const std::uint64_t pitch = std::uint64_t(width) * 4;
    const Timing memcpyTime = timeFrames(frames * 4, [&](int) { std::memcpy(copy.data(), pixels.data(), pixels.size()); });
    std::printf("\n%d x %d, %d samples, %u hardware threads; memcpy of the frame: median %.4f ms\n", width, height,
                supersampleForResolution(4, width, height), std::thread::hardware_concurrency(), memcpyTime.median);
    std::printf("%-26s %-14s %10s %10s %10s %10s\n", "scene", "extra", "median ms", "p95 ms", "frames/s", "x memcpy");
    const char* extras[] = {"plain", "map zoom 4", "ghost 3 ahead"};
    for (const Pose& pose : poses) {
        for (int extra = 0; extra < 3; ++extra) {
            engineState.raycast.mapOverlayVisible = extra == 1;
            engineState.raycast.mapOverlayZoom = 4.0f;
            ghostChase.active = extra == 2;
            ghostChase.elapsed = 5.0;
            const Timing t = timeFrames(pose.turning ? 360 : frames, [&](int i) {
                placePose(pose, i);
                renderDungeonFrame(engineState, dungeonRun, basementMap, pixels.data(), pitch, width, height);
            });
            std::printf("%-26s %-14s %10.3f %10.3f %10.1f %10.1f\n", pose.name, extras[extra], t.median, t.p95,
                        1000.0 / t.median, t.median / memcpyTime.median);
        }
    }
    ghostChase.active = false;

    // The map alone, laid over the same frame again and again: its cost does
    // not depend on the picture under it.
    std::printf("map overlay alone at zoom 4:");
    for (const Pose& pose : poses) {
        engineState.raycast.mapOverlayVisible = true;
        const Timing t = timeFrames(pose.turning ? 360 : frames, [&](int i) {
            placePose(pose, i);
            drawMapOverlay(raycastViewOf(engineState), pixels.data(), static_cast<std::size_t>(pitch), width, height);
        });
        std::printf("  %s %.3f ms (p95 %.3f)", pose.name, t.median, t.p95);
    }
    std::printf("\n");
    engineState.raycast.mapOverlayVisible = false;

    // The column pass alone on n threads (the caller and n - 1 workers),
    // split as the frame splits it.
    const int samples = supersampleForResolution(4, width, height);
    const auto columnPass = [&](const StripPlan& plan) {
        return timeFrames(frames, [&](int) {
            renderPool.runStrips(plan.workers, plan.strips, [&](int strip) {
                const StripRange range = stripRange(plan, width, strip);
                renderColumns(basementMap, engineState.raycast.player, pixels.data(), pitch, width, height, samples,
                              range.first, range.end);
            });
        });
    };
    placePose(poses[0], 0);
    std::printf("columns at the start pose:");
    double one = 0;
    for (const unsigned n : {1u, 2u, 4u, 8u}) {
        const Timing t = columnPass(raycastStripPlan(width, n));
        if (n == 1) one = t.median;
        std::printf("  %u: %.3f ms (x%.2f)", n, t.median, one / t.median);
        std::fflush(stdout);
    }
    // The same on 8 threads with other strip widths, to choose them by.
    std::printf("\ncolumns on 8 threads by strips per thread:");
    for (const int perThread : {1, 2, 4, 8, 16}) {
        const StripPlan plan = stripPlan(width, 8, perThread, 1);
        std::printf("  %d (%d wide): %.3f ms", perThread, plan.stripWidth, columnPass(plan).median);
        std::fflush(stdout);
    }
    std::printf("\n");
}

// Frames of the turn, every strip on the calling thread.
int profileFrames(int width, int height, int frames, bool map) {
    renderPool.stop();
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    engineState.raycast.mapOverlayVisible = map;
    engineState.raycast.mapOverlayZoom = 4.0f;
    const std::uint64_t pitch = std::uint64_t(width) * 4;
    unsigned checksum = 0;
    for (int i = 0; i < frames; ++i) {
        placePose(poses[3], i * 360 / std::max(frames, 1));
        const int samples = supersampleForResolution(4, width, height);
        renderColumns(basementMap, engineState.raycast.player, pixels.data(), pitch, width, height, samples, 0, width);
        if (map) drawMapOverlay(raycastViewOf(engineState), pixels.data(), static_cast<std::size_t>(pitch), width, height);
        for (const std::uint8_t byte : pixels) checksum = checksum * 31 + byte;
    }
    std::printf("%d frames of %d x %d%s: checksum %08x\n", frames, width, height, map ? " with the map" : "", checksum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line as soon as its scene is timed: through a pipe the output would
    // otherwise wait for the end of the whole run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    appConfig = nlohmann::json::object();
    appConfig["raycastSupersample"] = 4;
    enterRaycastMode(engineState, dungeonRun);
    GhostAsset asset = buildGhostAsset(benchGhostClip(30));
    ghostChase.asset = std::move(asset);
    engineState.measuredFps = 240.0;
    if (argc >= 5 && std::string(argv[1]) == "profile") {
        return profileFrames(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                             argc > 5 && std::string(argv[5]) == "map");
    }
    runSize(640, 320, frames);
    runSize(1280, 640, frames / 2);
    return 0;
}
