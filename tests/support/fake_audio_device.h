#pragma once
// A simulated audio device for the audio workers: its streams keep what is
// written, and every buffer event lets the device "play" one period, moving
// that many frames from the queue (the padding) to the played record. Its
// clock is virtual and moves only with the waits, so drain deadlines and
// time-outs are exact and tests take no real time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_device.h"

namespace tavrin::testing {

// What one stream did; shared between the stream (on the worker) and the test.
struct FakeStreamRecord {
    std::mutex mutex;
    StreamRequest request;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> played;  // 16-bit stereo frames the device played, in order
    std::vector<float> playedFloat;    // the same for a float stream
    std::size_t queuedFrames = 0;      // written and not yet played
    std::size_t silentFrames = 0;      // released with the silent flag
    int waits = 0;
    int starts = 0;
    int stops = 0;
    int resets = 0;  // each drops what is queued
    // The loudest sample (as a float, 16-bit ones / 32768) that a reset or
    // the stream's release dropped from the queue: sound never played.
    float droppedPeak = 0.0f;
    // Frames queued, and frames played, when the stream was last stopped.
    std::size_t queuedAtStop = 0;
    std::size_t playedAtStop = 0;
    // Frames a real-time device played as silence because nothing was queued.
    std::size_t underrunFrames = 0;
    bool duckAtStart = false;  // the music's dialogue duck when the stream started
    bool released = false;
    // The device's clock at the start and at the release.
    AudioDevice::Clock::time_point startedAt{};
    AudioDevice::Clock::time_point releasedAt{};

    int waitCount() {
        std::lock_guard lock(mutex);
        return waits;
    }
    std::size_t playedFrames() {
        std::lock_guard lock(mutex);
        return playedFramesLocked();
    }
    // The same, for a caller that holds the mutex.
    std::size_t playedFramesLocked() const {
        return (request.format == StreamSampleFormat::float32 ? playedFloat.size() : played.size()) / 2;
    }
    // The played samples of either format as floats (16-bit ones / 32768).
    std::vector<float> playedSamples() {
        std::lock_guard lock(mutex);
        if (request.format == StreamSampleFormat::float32) return playedFloat;
        std::vector<float> out(played.size());
        for (std::size_t i = 0; i < played.size(); ++i) out[i] = static_cast<float>(played[i]) / 32768.0f;
        return out;
    }
};

struct FakeDeviceSettings {
    std::uint32_t rate = 0;            // rate the device takes; 0 takes the asked one
    std::uint32_t bufferFrames = 1764;  // 40 ms at 44100 Hz
    std::uint32_t periodFrames = 441;   // played per buffer event (10 ms at 44100 Hz)
    bool opens = true;                  // false: no endpoint
    bool plays = true;                  // false: a stuck device that never plays (no buffer events)
    bool waitsForStop = false;          // each wait sleeps (really) until the stop event or its time-out
    // The device plays on the steady clock, a period every period's time from
    // its start, whether or not the worker has filled it: a period that
    // finds too little queued plays silence for the rest (counted in the
    // record's `underrunFrames`). Waits return at the next period (benches).
    bool realTime = false;
    bool failStart = false;
    int failGetBufferAt = -1;  // that getBuffer call (0 the first) fails
    // Runs on the worker when it opens a stream, before the device answers.
    std::function<void()> onOpen;
    // Runs on the worker at each buffer event, with its number (0 the first),
    // before the wait returns.
    std::function<void(int)> onBufferEvent;
    // Runs on the worker as each wait begins: what the worker did since the
    // last event ends there, and the device's own work begins (benches).
    std::function<void()> onWait;
    // Frames the played record holds room for from the stream's opening
    // (its pages written once), so that a long run's record never grows
    // (and copies itself) or touches new pages inside a period a bench times.
    std::size_t reservePlayedFrames = 0;
};

class FakeAudioDevice final : public AudioDevice {
public:
    FakeDeviceSettings settings;

    std::unique_ptr<RenderStream> openStream(const StreamRequest& request) override;
    std::unique_ptr<ThreadPriorityScope> raiseWorkerPriority() override;
    Clock::time_point now() override;

    void advance(std::chrono::microseconds step);
    // From the given count of buffer events on, a stream stops playing and
    // its waits block (really) until one of their events is set or the
    // stall moves; releaseStall lets every stream play on.
    void stallAfter(int events) { stallAt_ = events; }
    void releaseStall() { stallAt_ = std::numeric_limits<int>::max(); }
    int stallAt() const { return stallAt_.load(); }
    // Every stream opened so far, oldest first.
    std::vector<std::shared_ptr<FakeStreamRecord>> streams();
    std::shared_ptr<FakeStreamRecord> lastStream();
    int openRequests() const { return openRequests_.load(); }
    int priorityScopesEntered() const { return scopesEntered_.load(); }
    int priorityScopesLeft() const { return scopesLeft_.load(); }

private:
    friend class FakeRenderStream;
    friend class FakePriorityScope;
    std::mutex mutex_;
    std::vector<std::shared_ptr<FakeStreamRecord>> streams_;
    std::atomic<std::int64_t> clockMicros_{1'000'000'000};
    std::atomic<int> openRequests_{0};
    std::atomic<int> scopesEntered_{0};
    std::atomic<int> scopesLeft_{0};
    std::atomic<int> stallAt_{std::numeric_limits<int>::max()};
};

// Installs a fake device for the workers while it lives.
class ScopedAudioDevice {
public:
    explicit ScopedAudioDevice(AudioDevice& device) { installAudioDevice(&device); }
    ~ScopedAudioDevice() { installAudioDevice(nullptr); }
    ScopedAudioDevice(const ScopedAudioDevice&) = delete;
    ScopedAudioDevice& operator=(const ScopedAudioDevice&) = delete;
};

}  // namespace tavrin::testing
