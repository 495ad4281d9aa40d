// The persistent music engines on the simulated device, one core: the time
// `initMusic` takes (wavetable with the embedded SoundFont, OPL with two
// chips), the time from an ungated `playXmi` to the first sounding frame the
// engine hands over, and the time each 10 ms period takes to fill over a
// song that holds 64 notes at once. The device plays a period at each buffer
// event without waiting, so a fill is the time between two events (also
// counted in the engine thread's processor time). Aims: set-
// up ≤ 100 ms, the first sound ≤ 40 ms, a fill ≤ 1 ms (a tenth of the period).
// Then the same song on a device that plays on the clock, a period every
// 10 ms whether or not it was filled: the engine's count of dropouts (buffer
// events that found the device empty) and the frames it played as silence.
// Aim: none.
// Run from a build without sanitizers: bench_music_start [seconds [real-time seconds]]

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_event.h"
#include "audio/music_engines.h"
#include "audio/music_state.h"
#include "audio/synth_setup.h"
#include "core/asset_root.h"
#include "core/config.h"
#include "support/archive_fixtures.h"
#include "support/fake_audio_device.h"
#include "support/xmi_writer.h"

#include "bench_percentile.h"
#include "music_bench_song.h"

using namespace tavrin;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The worker's own processor time, so that a loaded machine's preemption
// does not count as filling.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void runMode(const char* mode, double seconds) {
    appConfig["midiMode"] = mode;
    testing::FakeAudioDevice device;
    std::mutex mutex;
    std::vector<Clock::time_point> events;
    std::vector<double> cpuAt;
    events.reserve(static_cast<std::size_t>(seconds * 100) + 1000);
    cpuAt.reserve(events.capacity());
    // Runs on the engine's thread at each buffer event.
    device.settings.onBufferEvent = [&](int) {
        const double cpu = threadCpuMs();
        std::lock_guard lock(mutex);
        events.push_back(Clock::now());
        cpuAt.push_back(cpu);
    };
    testing::ScopedAudioDevice installed(device);

    const Clock::time_point initAt = Clock::now();
    initMusic();
    const Clock::time_point requestedAt = Clock::now();
    playXmi("busy", false, false);
    // Wall time until the played record holds a sounding frame.
    double firstSoundMs = -1;
    double streamMsToSound = -1;
    const std::size_t songFrames = static_cast<std::size_t>(seconds * 44100);
    while (msBetween(requestedAt, Clock::now()) < seconds * 1000 * 4 + 10000) {
        const auto stream = device.lastStream();
        if (stream && firstSoundMs < 0) {
            const std::vector<float> played = stream->playedSamples();
            const auto loud = std::find_if(played.begin(), played.end(), [](float s) { return std::fabs(s) > 1e-4f; });
            if (loud != played.end()) {
                firstSoundMs = msBetween(requestedAt, Clock::now());
                streamMsToSound = static_cast<double>((loud - played.begin()) / 2) * 1000.0 / stream->rate;
            }
        }
        if (stream && stream->playedFrames() >= songFrames) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    shutdownMusic();

    std::vector<double> fills;
    std::vector<double> cpuFills;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 1; i < events.size(); ++i) {
            fills.push_back(msBetween(events[i - 1], events[i]));
            cpuFills.push_back(cpuAt[i] - cpuAt[i - 1]);
        }
    }
    std::printf("%-9s initMusic %.1f ms; playXmi to the first sound %.1f ms (%.1f ms into the stream)\n", mode,
                msBetween(initAt, requestedAt), firstSoundMs, streamMsToSound);
    std::printf("%-9s fill of 10 ms over %zu periods: p50 %.3f  p99 %.3f  max %.3f ms\n", mode, fills.size(),
                percentile(fills, 0.5), percentile(fills, 0.99), percentile(fills, 1.0));
    std::printf("%-9s the same in the engine thread's processor time: p50 %.3f  p99 %.3f  max %.3f ms\n", mode,
                percentile(cpuFills, 0.5), percentile(cpuFills, 0.99), percentile(cpuFills, 1.0));
}

EngineControl& engineOf(const char* mode) {
    return std::string_view(mode) == "wavetable" ? wavetableEngine : oplEngine;
}

void runInRealTime(const char* mode, double seconds) {
    appConfig["midiMode"] = mode;
    testing::FakeAudioDevice device;
    device.settings.realTime = true;
    testing::ScopedAudioDevice installed(device);
    initMusic();
    const std::uint64_t before = engineOf(mode).dropouts.load();
    playXmi("busy", false, false);
    const auto stream = device.lastStream();
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    while (stream && stream->playedFrames() < frames) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint64_t dropouts = engineOf(mode).dropouts.load() - before;
    std::size_t silent = 0;
    if (stream) {
        std::lock_guard lock(stream->mutex);
        silent = stream->underrunFrames;
    }
    shutdownMusic();
    std::printf("%-9s on the clock for %.0f s: %llu dropouts, %zu frames played as silence\n", mode, seconds,
                static_cast<unsigned long long>(dropouts), silent);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const double realSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const auto root = prepareBusySongRoot("tavrin-bench-music-start", std::max(seconds, realSeconds));
    if (!root) return 1;
    runMode("wavetable", seconds);
    runMode("opl3", seconds);
    runInRealTime("wavetable", realSeconds);
    runInRealTime("opl3", realSeconds);
    std::filesystem::remove_all(*root);
    return 0;
}
