// The audio workers on the real WASAPI stream: for the PCM worker (a 10 s
// clip) and the CD-audio worker (a 10 s Ogg Vorbis track), the gap between
// buffer events and the time each refill takes, from the wait's return to the
// buffer's release. Run under Wine: bench_audio_workers.exe [seconds]

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "audio/audio_device.h"
#include "audio/pcm_player.h"
#include "audio/redbook_player.h"
#include "core/config.h"
#include "support/ogg_writer.h"

#include "../bench_percentile.h"

using namespace tavrin;
using Clock = std::chrono::steady_clock;

namespace {

struct Timings {
    std::mutex mutex;
    std::vector<double> gaps;   // ms between buffer events
    std::vector<double> fills;  // ms from an event to the release
    std::uint32_t bufferFrames = 0;
    std::uint32_t rate = 0;
};

// The real stream, timed.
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
    void* getBuffer(std::uint32_t frames) override { return stream_->getBuffer(frames); }
    bool releaseBuffer(std::uint32_t frames, bool silent) override {
        const bool released = stream_->releaseBuffer(frames, silent);
        if (eventAt_ != Clock::time_point{}) {
            std::lock_guard lock(timings_.mutex);
            timings_.fills.push_back(std::chrono::duration<double, std::milli>(Clock::now() - eventAt_).count());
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
            if (eventAt_ != Clock::time_point{}) {
                std::lock_guard lock(timings_.mutex);
                timings_.gaps.push_back(std::chrono::duration<double, std::milli>(now - eventAt_).count());
            }
            eventAt_ = now;
        }
        return wait;
    }

private:
    std::unique_ptr<RenderStream> stream_;
    Timings& timings_;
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

void report(const char* worker, const Timings& t) {
    std::printf("%-8s stream %u Hz, buffer %u frames (%.1f ms): %zu events\n", worker, t.rate, t.bufferFrames,
                t.rate ? 1000.0 * t.bufferFrames / t.rate : 0.0, t.gaps.size() + 1);
    std::printf("%-8s gap  ms: p50 %.2f  p99 %.2f  max %.2f\n", worker, percentile(t.gaps, 0.5),
                percentile(t.gaps, 0.99), percentile(t.gaps, 1.0));
    std::printf("%-8s fill ms: p50 %.3f  p99 %.3f  max %.3f\n", worker, percentile(t.fills, 0.5),
                percentile(t.fills, 0.99), percentile(t.fills, 1.0));
}

bool waitUntil(bool (*idle)(), double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!idle()) {
        if (Clock::now() > deadline) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    appConfig = nlohmann::json::parse(defaultConfigText);
    timeBeginPeriod(1);

    {
        TimedDevice device;
        installAudioDevice(&device);
        auto clip = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(22050 * seconds));
        for (std::size_t i = 0; i < clip->size(); ++i) {
            (*clip)[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(i * 0.2849));
        }
        playPcm(clip);
        if (!waitUntil([] { return !isPcmPlaying(); }, seconds + 5)) std::printf("pcm: did not end\n");
        stopPcm();
        installAudioDevice(nullptr);
        report("pcm", device.timings);
    }
    {
        // Copies of a real track chained (each its own link) up to the length.
        const testing::OggBytes one = testing::readSoundThemeFile(testing::phoneCallTrack);
        if (one.empty()) {
            std::printf("redbook: sound-theme-freedesktop is not installed\n");
            return 1;
        }
        testing::OggBytes track;
        for (std::uint32_t link = 0; link * 64546.0 / 44100.0 < seconds; ++link) {
            const testing::OggBytes copy = testing::withOggSerial(one, 1000 + link);
            track.insert(track.end(), copy.begin(), copy.end());
        }
        const auto path = std::filesystem::temp_directory_path() / "tavrin-bench-track.ogg";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(track.data()), static_cast<std::streamsize>(track.size()));
        }
        TimedDevice device;
        installAudioDevice(&device);
        if (!playRedbookTrack(path)) std::printf("redbook: did not start\n");
        if (!waitUntil([] { return !isRedbookPlaying(); }, seconds + 5)) std::printf("redbook: did not end\n");
        stopRedbookTrack();
        installAudioDevice(nullptr);
        report("redbook", device.timings);
    }
    shutdownAudio();
    timeEndPeriod(1);
    return 0;
}
