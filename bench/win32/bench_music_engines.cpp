// The persistent music engines on the real WASAPI stream: for the wavetable
// engine (a song holding 64 notes at once) and the OPL engine (two chips,
// the same song), the time `initMusic` takes, the time from an ungated
// `playXmi` to the first buffer that carries sound, the gap between buffer
// events, each fill from the wait's return to the buffer's release, and the
// runs of silence the sound sink got inside the song, and the engine's own
// count of dropouts (buffer events that found the device empty). Aims: no
// run of silence and no dropout.
// The sound still queued at each event says how close the device came to
// running dry: its lowest values are what the render-ahead must cover.
// Run on the Wine bench: bench_music_engines.exe [seconds [wavetable|opl3]]

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_event.h"
#include "audio/music_engines.h"
#include "audio/music_state.h"
#include "audio/music_stream.h"
#include "audio/synth_setup.h"
#include "core/asset_root.h"
#include "core/config.h"
#include "support/archive_fixtures.h"
#include "support/xmi_writer.h"

#include "../bench_percentile.h"
#include "../music_bench_song.h"
#include "timed_audio_stream.h"

using namespace tavrin;
using namespace tavrin::bench;

namespace {

// Runs of exact silence (2 ms or more) between the first and the last
// sounding frame of the bench's sound sink (48000 Hz float stereo).
void reportSink(const char* mode) {
    const char* file = std::getenv("TAVRIN_SOUND_FILE");
    if (file == nullptr) {
        std::printf("%-9s sink: not on the Wine bench\n", mode);
        return;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<float> left(bytes.size() / 8);
    for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 8 * i, 4);
    const auto loud = [](float s) { return std::fabs(s) > 1e-4f; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    int runs = 0;
    double longest = 0;
    for (auto at = first; at < last;) {
        auto end = at;
        while (end < last && *end == 0.0f) ++end;
        if (end - at >= 96) {
            ++runs;
            longest = std::max(longest, (end - at) / 48.0);
        }
        at = end == at ? at + 1 : end;
    }
    std::printf("%-9s sink: %.1f s sounding, %d silence runs (longest %.1f ms)\n", mode,
                first < last ? (last - first) / 48000.0 : 0.0, runs, longest);
}

void runMode(const char* mode, double seconds) {
    appConfig["midiMode"] = mode;
    TimedDevice device;
    installAudioDevice(&device);
    EngineControl& engine = std::string_view(mode) == "wavetable" ? wavetableEngine : oplEngine;
    const std::uint64_t dropoutsBefore = engine.dropouts.load();
    // The process's first stream loads the system's audio stack, which on a
    // busy machine under Wine takes longer than an engine's start may; it is
    // timed on its own, so that the engine's start and its render are what
    // the lines below measure.
    const Clock::time_point warmAt = Clock::now();
    std::thread([] { systemAudioDevice().openStream({musicStreamRate, StreamSampleFormat::pcm16, StreamPurpose::music, 0}); }).join();
    std::printf("%-9s the first stream of the process opened in %.1f ms\n", mode, msSince(warmAt));
    const Clock::time_point initAt = Clock::now();
    initMusic();
    const double initMs = msSince(initAt);
    {
        std::lock_guard lock(device.timings.mutex);
        device.timings.requestedAt = Clock::now();
    }
    playXmi("busy", false, false);
    Sleep(static_cast<DWORD>(seconds * 1000 + 1500));
    const std::uint64_t dropouts = engine.dropouts.load() - dropoutsBefore;
    shutdownMusic();
    installAudioDevice(nullptr);
    const Timings& t = device.timings;
    std::printf("%-9s initMusic %.1f ms; playXmi to the first sound %.1f ms\n", mode, initMs, t.firstSoundMs);
    std::printf("%-9s stream %u Hz, buffer %u frames (%.1f ms): %zu events\n", mode, t.rate, t.bufferFrames,
                t.rate ? 1000.0 * t.bufferFrames / t.rate : 0.0, t.gaps.size() + 1);
    std::printf("%-9s gap  ms: p50 %.2f  p99 %.2f  max %.2f\n", mode, percentile(t.gaps, 0.5),
                percentile(t.gaps, 0.99), percentile(t.gaps, 1.0));
    std::printf("%-9s fill ms: p50 %.3f  p99 %.3f  max %.3f\n", mode, percentile(t.fills, 0.5),
                percentile(t.fills, 0.99), percentile(t.fills, 1.0));
    std::printf("%-9s queued at the event ms: min %.2f  p1 %.2f  p50 %.2f\n", mode,
                t.queued.empty() ? 0.0 : *std::min_element(t.queued.begin(), t.queued.end()),
                percentile(t.queued, 0.01), percentile(t.queued, 0.5));
    std::printf("%-9s dropouts counted by the engine: %llu\n", mode, static_cast<unsigned long long>(dropouts));
    reportSink(mode);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::string_view only = argc > 2 ? argv[2] : "";
    const auto root = prepareBusySongRoot("tavrin-bench-music", seconds);
    if (!root) return 1;
    timeBeginPeriod(1);
    for (const char* mode : {"wavetable", "opl3"}) {
        if (only.empty() || only == mode) runMode(mode, seconds);
    }
    timeEndPeriod(1);
    std::filesystem::remove_all(*root);
    return 0;
}
