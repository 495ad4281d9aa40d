// The persistent music engines on the real WASAPI stream: for the wavetable
// engine (a song holding 64 notes at once) and the OPL engine (two chips,
// the same song), the time `initMusic` takes, the time from an ungated
// `playXmi` to the first buffer that carries sound, the gap between buffer
// events, each fill from the wait's return to the buffer's release, and the
// runs of silence the sound sink got inside the song.
// Run on the Wine bench: bench_music_engines.exe [seconds]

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
#include <vector>

#include "audio/audio_device.h"
#include "audio/music_state.h"
#include "audio/synth_setup.h"
#include "core/asset_root.h"
#include "core/config.h"
#include "support/archive_fixtures.h"
#include "support/xmi_writer.h"

#include "../bench_percentile.h"
#include "../music_bench_song.h"

using namespace tavrin;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

struct Timings {
    std::mutex mutex;
    std::vector<double> gaps;   // ms between buffer events
    std::vector<double> fills;  // ms from an event to the release
    std::uint32_t bufferFrames = 0;
    std::uint32_t rate = 0;
    Clock::time_point requestedAt{};
    double firstSoundMs = -1;  // from the request to the first release with sound
};

bool carriesSound(const void* buffer, std::uint32_t frames, StreamSampleFormat format) {
    if (buffer == nullptr) return false;
    if (format == StreamSampleFormat::float32) {
        const auto* samples = static_cast<const float*>(buffer);
        return std::any_of(samples, samples + 2 * frames, [](float s) { return std::fabs(s) > 1e-4f; });
    }
    const auto* samples = static_cast<const std::int16_t*>(buffer);
    return std::any_of(samples, samples + 2 * frames, [](std::int16_t s) { return s > 3 || s < -3; });
}

class TimedStream final : public RenderStream {
public:
    TimedStream(std::unique_ptr<RenderStream> stream, Timings& timings) : stream_(std::move(stream)), timings_(timings) {
        timings_.bufferFrames = stream_->bufferFrames();
        timings_.rate = stream_->sampleRate();
    }
    std::uint32_t bufferFrames() const override { return stream_->bufferFrames(); }
    std::uint32_t sampleRate() const override { return stream_->sampleRate(); }
    StreamSampleFormat sampleFormat() const override { return stream_->sampleFormat(); }
    std::optional<std::uint32_t> padding() override { return stream_->padding(); }
    void* getBuffer(std::uint32_t frames) override { return buffer_ = stream_->getBuffer(frames); }
    bool releaseBuffer(std::uint32_t frames, bool silent) override {
        const bool sound = !silent && carriesSound(buffer_, frames, stream_->sampleFormat());
        const bool released = stream_->releaseBuffer(frames, silent);
        std::lock_guard lock(timings_.mutex);
        if (eventAt_ != Clock::time_point{}) timings_.fills.push_back(msSince(eventAt_));
        if (sound && timings_.firstSoundMs < 0 && timings_.requestedAt != Clock::time_point{}) {
            timings_.firstSoundMs = msSince(timings_.requestedAt);
        }
        return released;
    }
    bool start() override { return stream_->start(); }
    bool stop() override { return stream_->stop(); }
    bool reset() override { return stream_->reset(); }
    StreamWait waitForBufferOrEvents(std::span<AudioEvent* const> events, std::uint32_t milliseconds,
                                     int* which) override {
        const StreamWait wait = stream_->waitForBufferOrEvents(events, milliseconds, which);
        if (wait == StreamWait::buffer) {
            const Clock::time_point now = Clock::now();
            std::lock_guard lock(timings_.mutex);
            if (eventAt_ != Clock::time_point{}) {
                timings_.gaps.push_back(std::chrono::duration<double, std::milli>(now - eventAt_).count());
            }
            eventAt_ = now;
        } else {
            eventAt_ = {};
        }
        return wait;
    }

private:
    std::unique_ptr<RenderStream> stream_;
    Timings& timings_;
    void* buffer_ = nullptr;
    Clock::time_point eventAt_{};
};

class TimedDevice final : public AudioDevice {
public:
    Timings timings;
    std::unique_ptr<RenderStream> openStream(const StreamRequest& request) override {
        auto stream = systemAudioDevice().openStream(request);
        if (!stream) return nullptr;
        return std::make_unique<TimedStream>(std::move(stream), timings);
    }
    std::unique_ptr<ThreadPriorityScope> raiseWorkerPriority() override {
        return systemAudioDevice().raiseWorkerPriority();
    }
};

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
    const Clock::time_point initAt = Clock::now();
    initMusic();
    const double initMs = msSince(initAt);
    {
        std::lock_guard lock(device.timings.mutex);
        device.timings.requestedAt = Clock::now();
    }
    playXmi("busy", false, false);
    Sleep(static_cast<DWORD>(seconds * 1000 + 1500));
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
    reportSink(mode);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const auto root = prepareBusySongRoot("tavrin-bench-music", seconds);
    if (!root) return 1;
    timeBeginPeriod(1);
    runMode("wavetable", seconds);
    runMode("opl3", seconds);
    timeEndPeriod(1);
    std::filesystem::remove_all(*root);
    return 0;
}
