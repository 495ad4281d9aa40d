#pragma once
// A WASAPI stream and device that time the audio workers' use of the real
// stream: the gap between buffer events, each fill from the wait's return to
// the buffer's release, and (once a request time is set) the time to the
// first release that carries sound.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_device.h"

namespace tavrin::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

struct Timings {
    std::mutex mutex;
    std::vector<double> gaps;   // ms between buffer events
    std::vector<double> fills;  // ms from an event to the release
    std::vector<double> queued;  // ms of sound still queued at each event
    std::uint32_t bufferFrames = 0;
    std::uint32_t rate = 0;
    Clock::time_point requestedAt{};
    double firstSoundMs = -1;  // from the request to the first release with sound
};

inline bool carriesSound(const void* buffer, std::uint32_t frames, StreamSampleFormat format) {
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
    std::uint32_t periodFrames() const override { return stream_->periodFrames(); }
    std::uint32_t sampleRate() const override { return stream_->sampleRate(); }
    StreamSampleFormat sampleFormat() const override { return stream_->sampleFormat(); }
    std::optional<std::uint32_t> padding() override {
        const std::optional<std::uint32_t> frames = stream_->padding();
        if (frames && afterEvent_) {
            std::lock_guard lock(timings_.mutex);
            timings_.queued.push_back(1000.0 * *frames / stream_->sampleRate());
        }
        afterEvent_ = false;
        return frames;
    }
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
            afterEvent_ = true;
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
    bool afterEvent_ = false;  // the next padding read is the one at the event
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

}  // namespace tavrin::bench
