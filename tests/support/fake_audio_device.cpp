#include "support/fake_audio_device.h"

#include <algorithm>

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
        : device_(device), settings_(device.settings), record_(std::move(record)) {}
    ~FakeRenderStream() override {
        std::lock_guard lock(record_->mutex);
        record_->released = true;
        record_->releasedAt = device_.now();
    }

    std::uint32_t bufferFrames() const override { return settings_.bufferFrames; }
    std::uint32_t sampleRate() const override { return record_->rate; }
    StreamSampleFormat sampleFormat() const override { return record_->request.format; }

    std::optional<std::uint32_t> padding() override {
        std::lock_guard lock(record_->mutex);
        return static_cast<std::uint32_t>(queue_.size() / 2);
    }

    void* getBuffer(std::uint32_t frames) override {
        const int call = getBufferCalls_++;
        if (call == settings_.failGetBufferAt) return nullptr;
        std::lock_guard lock(record_->mutex);
        if (frames > settings_.bufferFrames - queue_.size() / 2) return nullptr;
        scratch_.assign(std::size_t{frames} * 2, 0x5555);  // junk until written
        return scratch_.data();
    }

    bool releaseBuffer(std::uint32_t frames, bool silent) override {
        std::lock_guard lock(record_->mutex);
        if (std::size_t{frames} * 2 > scratch_.size()) return false;
        if (silent) std::fill(scratch_.begin(), scratch_.end(), 0);
        queue_.insert(queue_.end(), scratch_.begin(), scratch_.begin() + std::ptrdiff_t{frames} * 2);
        record_->queuedFrames = queue_.size() / 2;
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
        return true;
    }
    bool stop() override {
        started_ = false;
        return true;
    }
    bool reset() override {
        std::lock_guard lock(record_->mutex);
        queue_.clear();
        record_->queuedFrames = 0;
        return true;
    }

    StreamWait waitForBufferOrStop(AudioEvent* stopEvent, std::uint32_t milliseconds) override {
        if (settings_.waitsForStop) {
            if (stopEvent != nullptr && stopEvent->wait(milliseconds)) return StreamWait::stop;
            device_.advance(std::chrono::milliseconds(milliseconds));
            return StreamWait::timeout;
        }
        if (stopEvent != nullptr && stopEvent->wait(0)) return StreamWait::stop;
        if (!started_ || !settings_.plays) {
            device_.advance(std::chrono::milliseconds(milliseconds));
            return StreamWait::timeout;
        }
        int event = 0;
        {
            std::lock_guard lock(record_->mutex);
            event = record_->waits++;
            const std::size_t frames = std::min<std::size_t>(settings_.periodFrames, queue_.size() / 2);
            record_->played.insert(record_->played.end(), queue_.begin(), queue_.begin() + std::ptrdiff_t(frames * 2));
            queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(frames * 2));
            record_->queuedFrames = queue_.size() / 2;
        }
        device_.advance(std::chrono::microseconds(std::int64_t{settings_.periodFrames} * 1'000'000 / record_->rate));
        if (settings_.onBufferEvent) settings_.onBufferEvent(event);
        return StreamWait::buffer;
    }

private:
    FakeAudioDevice& device_;
    const FakeDeviceSettings settings_;
    std::shared_ptr<FakeStreamRecord> record_;
    std::vector<std::int16_t> queue_;
    std::vector<std::int16_t> scratch_;
    int getBufferCalls_ = 0;
    bool started_ = false;
};

std::unique_ptr<RenderStream> FakeAudioDevice::openStream(const StreamRequest& request) {
    ++openRequests_;
    if (settings.onOpen) settings.onOpen();
    if (!settings.opens) return nullptr;
    auto record = std::make_shared<FakeStreamRecord>();
    record->request = request;
    record->rate = settings.rate != 0 ? settings.rate : request.sampleRate;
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
