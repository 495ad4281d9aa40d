#include "support/fake_audio_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/audio_event.h"
#include "audio/music_mix.h"

namespace tavrin::testing {

class FakePriorityScope final : public ThreadPriorityScope {
public:
    explicit FakePriorityScope(FakeAudioDevice& device) : device_(device) { ++device_.scopesEntered_; }
    ~FakePriorityScope() override { ++device_.scopesLeft_; }

private:
    FakeAudioDevice& device_;
};

class FakeRenderStream final : public RenderStream {
public:
    FakeRenderStream(FakeAudioDevice& device, std::shared_ptr<FakeStreamRecord> record)
        : device_(device),
          settings_(device.settings),
          record_(std::move(record)),
          frameBytes_(streamFrameBytes(record_->request.format)) {}
    ~FakeRenderStream() override {
        std::lock_guard lock(record_->mutex);
        record_->droppedPeak = std::max(record_->droppedPeak, queuePeak());
        record_->released = true;
        record_->releasedAt = device_.now();
    }

    std::uint32_t bufferFrames() const override { return settings_.bufferFrames; }
    std::uint32_t periodFrames() const override { return settings_.periodFrames; }
    std::uint32_t sampleRate() const override { return record_->rate; }
    StreamSampleFormat sampleFormat() const override { return record_->request.format; }

    std::optional<std::uint32_t> padding() override {
        std::lock_guard lock(record_->mutex);
        return static_cast<std::uint32_t>(queuedFrames());
    }

    void* getBuffer(std::uint32_t frames) override {
        const int call = getBufferCalls_++;
        if (call == settings_.failGetBufferAt) return nullptr;
        std::lock_guard lock(record_->mutex);
        if (frames > settings_.bufferFrames - queuedFrames()) return nullptr;
        scratch_.assign(std::size_t{frames} * frameBytes_, 0x55);  // junk until written
        return scratch_.data();
    }

    bool releaseBuffer(std::uint32_t frames, bool silent) override {
        std::lock_guard lock(record_->mutex);
        const std::size_t bytes = std::size_t{frames} * frameBytes_;
        if (bytes > scratch_.size()) return false;
        if (silent) {
            std::fill(scratch_.begin(), scratch_.end(), 0);
            record_->silentFrames += frames;
        }
        queue_.insert(queue_.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(bytes));
        record_->queuedFrames = queuedFrames();
        scratch_.clear();
        return true;
    }

    bool start() override {
        std::lock_guard lock(record_->mutex);
        ++record_->starts;
        record_->duckAtStart = musicMix.duckActive.load();
        record_->startedAt = device_.now();
        if (settings_.failStart) return false;
        started_ = true;
        realStart_ = {};
        periodsPlayed_ = 0;
        return true;
    }
    bool stop() override {
        std::lock_guard lock(record_->mutex);
        ++record_->stops;
        record_->queuedAtStop = queuedFrames();
        record_->playedAtStop = record_->playedFramesLocked();
        started_ = false;
        return true;
    }
    bool reset() override {
        std::lock_guard lock(record_->mutex);
        ++record_->resets;
        record_->droppedPeak = std::max(record_->droppedPeak, queuePeak());
        queue_.clear();
        record_->queuedFrames = 0;
        return true;
    }

    StreamWait waitForBufferOrEvents(std::span<AudioEvent* const> events, std::uint32_t milliseconds,
                                     int* which) override {
        if (settings_.onWait) settings_.onWait();
        const auto signalled = [&](int index) {
            if (which != nullptr) *which = index;
            return StreamWait::stop;
        };
        if (settings_.realTime && started_ && settings_.plays) return waitInRealTime(events, milliseconds, which);
        if (settings_.waitsForStop || stalled()) {
            // Real waits, in slices so that a released stall plays on.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            for (;;) {
                const int index = waitForAnyEvent(events, 1);
                if (index >= 0) return signalled(index);
                if (!settings_.waitsForStop && !stalled() && started_ && settings_.plays) break;
                if (milliseconds != waitForever && std::chrono::steady_clock::now() >= deadline) {
                    device_.advance(std::chrono::milliseconds(milliseconds));
                    return StreamWait::timeout;
                }
            }
        }
        const int index = waitForAnyEvent(events, 0);
        if (index >= 0) return signalled(index);
        if (!started_ || !settings_.plays) {
            if (milliseconds == waitForever) {
                // Nothing will ever come but one of the events.
                return signalled(waitForAnyEvent(events, waitForever));
            }
            device_.advance(std::chrono::milliseconds(milliseconds));
            return StreamWait::timeout;
        }
        int event = 0;
        {
            std::lock_guard lock(record_->mutex);
            event = record_->waits++;
            playPeriod(false);
        }
        device_.advance(std::chrono::microseconds(std::int64_t{settings_.periodFrames} * 1'000'000 / record_->rate));
        if (settings_.onBufferEvent) settings_.onBufferEvent(event);
        return StreamWait::buffer;
    }

private:
    // Under the record's mutex: moves a period's frames (or what is queued)
    // from the queue to the played record; with `fill`, a period that finds
    // too little queued is completed with silence, as a device that runs dry.
    void playPeriod(bool fill) {
        const std::size_t frames = std::min<std::size_t>(settings_.periodFrames, queuedFrames());
        const std::size_t bytes = frames * frameBytes_;
        const std::size_t silent = fill ? settings_.periodFrames - frames : 0;
        if (record_->request.format == StreamSampleFormat::float32) {
            const std::size_t at = record_->playedFloat.size();
            record_->playedFloat.resize(at + (frames + silent) * 2, 0.0f);
            std::memcpy(record_->playedFloat.data() + at, queue_.data(), bytes);
        } else {
            const std::size_t at = record_->played.size();
            record_->played.resize(at + (frames + silent) * 2, 0);
            std::memcpy(record_->played.data() + at, queue_.data(), bytes);
        }
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(bytes));
        record_->queuedFrames = queuedFrames();
        record_->underrunFrames += silent;
    }

    // A device on the steady clock: waits for the next period's time (or one
    // of the events), then plays every period that has come due since.
    StreamWait waitInRealTime(std::span<AudioEvent* const> events, std::uint32_t milliseconds, int* which) {
        using std::chrono::steady_clock;
        const auto period = std::chrono::microseconds(std::int64_t{settings_.periodFrames} * 1'000'000 / record_->rate);
        if (realStart_ == steady_clock::time_point{}) realStart_ = steady_clock::now();
        const steady_clock::time_point due = realStart_ + period * (periodsPlayed_ + 1);
        const auto now = steady_clock::now();
        if (now < due) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            if (milliseconds != waitForever && wait.count() > milliseconds) {
                const int index = waitForAnyEvent(events, milliseconds);
                if (index < 0) return StreamWait::timeout;
                if (which != nullptr) *which = index;
                return StreamWait::stop;
            }
            const int index = waitForAnyEvent(events, static_cast<std::uint32_t>(wait.count()));
            if (index >= 0) {
                if (which != nullptr) *which = index;
                return StreamWait::stop;
            }
        }
        const std::int64_t dueNow = (steady_clock::now() - realStart_) / period;
        int event = 0;
        {
            std::lock_guard lock(record_->mutex);
            event = record_->waits++;
            for (; periodsPlayed_ < dueNow; ++periodsPlayed_) playPeriod(true);
        }
        device_.advance(period);
        if (settings_.onBufferEvent) settings_.onBufferEvent(event);
        return StreamWait::buffer;
    }

    std::size_t queuedFrames() const { return queue_.size() / frameBytes_; }
    float queuePeak() const {
        float peak = 0.0f;
        if (record_->request.format == StreamSampleFormat::float32) {
            for (std::size_t at = 0; at + sizeof(float) <= queue_.size(); at += sizeof(float)) {
                float sample = 0;
                std::memcpy(&sample, queue_.data() + at, sizeof sample);
                peak = std::max(peak, std::fabs(sample));
            }
        } else {
            for (std::size_t at = 0; at + sizeof(std::int16_t) <= queue_.size(); at += sizeof(std::int16_t)) {
                std::int16_t sample = 0;
                std::memcpy(&sample, queue_.data() + at, sizeof sample);
                peak = std::max(peak, std::fabs(static_cast<float>(sample) / 32768.0f));
            }
        }
        return peak;
    }
    bool stalled() {
        std::lock_guard lock(record_->mutex);
        return record_->waits >= device_.stallAt();
    }

    FakeAudioDevice& device_;
    const FakeDeviceSettings settings_;
    std::shared_ptr<FakeStreamRecord> record_;
    const std::uint32_t frameBytes_;
    std::vector<std::uint8_t> queue_;
    std::vector<std::uint8_t> scratch_;
    int getBufferCalls_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point realStart_{};
    std::int64_t periodsPlayed_ = 0;
};

std::unique_ptr<RenderStream> FakeAudioDevice::openStream(const StreamRequest& request) {
    ++openRequests_;
    if (settings.onOpen) settings.onOpen();
    if (!settings.opens) return nullptr;
    auto record = std::make_shared<FakeStreamRecord>();
    record->request = request;
    record->rate = settings.rate != 0 ? settings.rate : request.sampleRate;
    // Written once here and emptied, so that the pages are the process's
    // before the first period: no period pays for their first touch.
    if (request.format == StreamSampleFormat::float32) {
        record->playedFloat.resize(settings.reservePlayedFrames * 2);
        record->playedFloat.clear();
    } else {
        record->played.resize(settings.reservePlayedFrames * 2);
        record->played.clear();
    }
    {
        std::lock_guard lock(mutex_);
        streams_.push_back(record);
    }
    return std::make_unique<FakeRenderStream>(*this, std::move(record));
}

std::unique_ptr<ThreadPriorityScope> FakeAudioDevice::raiseWorkerPriority() {
    return std::make_unique<FakePriorityScope>(*this);
}

AudioDevice::Clock::time_point FakeAudioDevice::now() {
    return Clock::time_point(std::chrono::microseconds(clockMicros_.load()));
}

void FakeAudioDevice::advance(std::chrono::microseconds step) { clockMicros_ += step.count(); }

std::vector<std::shared_ptr<FakeStreamRecord>> FakeAudioDevice::streams() {
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<FakeStreamRecord> FakeAudioDevice::lastStream() {
    std::lock_guard lock(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

}  // namespace tavrin::testing
