// The persistent music engines on the simulated device, one core: the time
// `initMusic` takes (wavetable with the embedded SoundFont, OPL with two
// chips), the time from an ungated `playXmi` to the first sounding frame the
// engine hands over, and the time each 10 ms period takes to fill over a
// song that holds 64 notes at once. The device plays a period at each buffer
// event without waiting, so a fill is the time between two events (also
// counted in the engine thread's processor time, and in the part of it the
// engine spends before its next wait, without the simulated device's own
// playing; the slowest periods are listed with the song time they render).
// Aims: set-up ≤ 100 ms, the first sound ≤ 40 ms, a fill ≤ 1 ms (a tenth of
// the period).
// Then the same song on a device that plays on the clock, a period every
// 10 ms whether or not it was filled: the engine's count of dropouts (buffer
// events that found the device empty) and the frames it played as silence.
// Aim: none.
// Every run plays the song from its beginning, as a fresh program would. A
// run whose stream does not play the song's length in time says so, and the
// bench then exits with 1.
// Run from a build without sanitizers: bench_music_start [seconds [real-time seconds]]

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_event.h"
#include "audio/music_engines.h"
#include "audio/music_playback_state.h"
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

// Each run asks for the song as a new background song. The OPL engine
// resumes the current background song where it was cut, and the run before
// cut it near its end: asked again by the same name it would play only that
// end, and the run would wait for frames that never come.
void forgetBackgroundSong() {
    musicState.backgroundSong.clear();
    musicState.savedPosition.store(0.0);
}

// Waits until the stream has played `frames` frames or the time for them
// (four times as long, plus 10 s) has passed; whether it played them.
bool waitForPlayed(const std::shared_ptr<testing::FakeStreamRecord>& stream, std::size_t frames, double seconds,
                   const char* mode) {
    const Clock::time_point from = Clock::now();
    while (stream && stream->playedFrames() < frames && msBetween(from, Clock::now()) < seconds * 1000 * 4 + 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::size_t played = stream ? stream->playedFrames() : 0;
    if (played >= frames) return true;
    std::printf("%-9s the stream played %zu of the song's %zu frames\n", mode, played, frames);
    return false;
}

// One period between two buffer events, in the engine thread's processor
// time: `engine` from the first event to the next wait (the engine's fill),
// `device` in the simulated device (playing the period).
struct Period {
    std::size_t index = 0;
    double wall = 0;
    double engine = 0;
    double device = 0;
};

// The periods that took the engine longest, each with the song time it
// rendered (the buffer's frames ahead of the period), so that a slow one
// can be told apart: a chord's notes (every 500 ms), the start, the end.
void printSlowest(const char* mode, std::vector<Period> periods, std::uint32_t aheadFrames, std::uint32_t periodFrames,
                  std::size_t count) {
    std::sort(periods.begin(), periods.end(), [](const Period& a, const Period& b) { return a.engine > b.engine; });
    periods.resize(std::min(periods.size(), count));
    for (const Period& p : periods) {
        const double songMs = static_cast<double>(aheadFrames + periodFrames * (p.index - 1)) * 1000.0 / 44100.0;
        const double periodMs = periodFrames * 1000.0 / 44100.0;
        const bool chord = std::ceil(songMs / 500.0) * 500.0 < songMs + periodMs;
        std::printf("%-9s   slow period %zu (song %.0f ms%s): engine %.3f  device %.3f  wall %.3f ms\n", mode, p.index,
                    songMs, chord ? ", a chord starts" : "", p.engine, p.device, p.wall);
    }
}

bool runMode(const char* mode, double seconds) {
    appConfig["midiMode"] = mode;
    forgetBackgroundSong();
    testing::FakeAudioDevice device;
    // The played record of the whole run is made at once: grown as it
    // fills, its copy (tens of megabytes) would fall into one period.
    device.settings.reservePlayedFrames = static_cast<std::size_t>((seconds + 2) * 44100);
    std::mutex mutex;
    std::vector<Clock::time_point> events;
    std::vector<double> cpuAt;
    std::vector<double> waitAt;
    double waitCpu = 0;
    events.reserve(static_cast<std::size_t>(seconds * 100) + 1000);
    cpuAt.reserve(events.capacity());
    waitAt.reserve(events.capacity());
    // Both run on the engine's thread: as a wait begins, and at each buffer event.
    device.settings.onWait = [&] { waitCpu = threadCpuMs(); };
    device.settings.onBufferEvent = [&](int) {
        const double cpu = threadCpuMs();
        std::lock_guard lock(mutex);
        events.push_back(Clock::now());
        cpuAt.push_back(cpu);
        waitAt.push_back(waitCpu);
    };
    testing::ScopedAudioDevice installed(device);

    const Clock::time_point initAt = Clock::now();
    initMusic();
    const Clock::time_point requestedAt = Clock::now();
    playXmi("busy", false, false);
    bool complete = false;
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
        if (stream && stream->playedFrames() >= songFrames) {
            complete = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    shutdownMusic();
    if (!complete) {
        const auto stream = device.lastStream();
        std::printf("%-9s the stream played %zu of the song's %zu frames\n", mode, stream ? stream->playedFrames() : 0,
                    songFrames);
    }

    std::vector<double> fills;
    std::vector<double> cpuFills;
    std::vector<double> engineFills;
    std::vector<Period> periods;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 1; i < events.size(); ++i) {
            fills.push_back(msBetween(events[i - 1], events[i]));
            cpuFills.push_back(cpuAt[i] - cpuAt[i - 1]);
            engineFills.push_back(waitAt[i] - cpuAt[i - 1]);
            periods.push_back(Period{i, fills.back(), engineFills.back(), cpuAt[i] - waitAt[i]});
        }
    }
    std::printf("%-9s initMusic %.1f ms; playXmi to the first sound %.1f ms (%.1f ms into the stream)\n", mode,
                msBetween(initAt, requestedAt), firstSoundMs, streamMsToSound);
    std::printf("%-9s fill of 10 ms over %zu periods: p50 %.3f  p99 %.3f  max %.3f ms\n", mode, fills.size(),
                percentile(fills, 0.5), percentile(fills, 0.99), percentile(fills, 1.0));
    std::printf("%-9s the same in the engine thread's processor time: p50 %.3f  p99 %.3f  max %.3f ms\n", mode,
                percentile(cpuFills, 0.5), percentile(cpuFills, 0.99), percentile(cpuFills, 1.0));
    std::printf("%-9s of it the engine's own, the device's left out: p50 %.3f  p99 %.3f  max %.3f ms\n", mode,
                percentile(engineFills, 0.5), percentile(engineFills, 0.99), percentile(engineFills, 1.0));
    printSlowest(mode, periods, device.settings.bufferFrames, device.settings.periodFrames, 5);
    return complete;
}

EngineControl& engineOf(const char* mode) {
    return std::string_view(mode) == "wavetable" ? wavetableEngine : oplEngine;
}

bool runInRealTime(const char* mode, double seconds) {
    appConfig["midiMode"] = mode;
    forgetBackgroundSong();
    testing::FakeAudioDevice device;
    device.settings.realTime = true;
    testing::ScopedAudioDevice installed(device);
    initMusic();
    const std::uint64_t before = engineOf(mode).dropouts.load();
    playXmi("busy", false, false);
    const auto stream = device.lastStream();
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    const bool complete = waitForPlayed(stream, frames, seconds, mode);
    const std::uint64_t dropouts = engineOf(mode).dropouts.load() - before;
    std::size_t silent = 0;
    if (stream) {
        std::lock_guard lock(stream->mutex);
        silent = stream->underrunFrames;
    }
    shutdownMusic();
    std::printf("%-9s on the clock for %.0f s: %llu dropouts, %zu frames played as silence\n", mode, seconds,
                static_cast<unsigned long long>(dropouts), silent);
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const double realSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    // A folder of this process's own: another run beside it would rewrite
    // the song, or remove it when it ends.
    const std::string folder = "tavrin-bench-music-start-" + std::to_string(getpid());
    const auto root = prepareBusySongRoot(folder.c_str(), std::max(seconds, realSeconds));
    if (!root) return 1;
    bool complete = runMode("wavetable", seconds);
    complete = runMode("opl3", seconds) && complete;
    complete = runInRealTime("wavetable", realSeconds) && complete;
    complete = runInRealTime("opl3", realSeconds) && complete;
    std::filesystem::remove_all(*root);
    return complete ? 0 : 1;
}
