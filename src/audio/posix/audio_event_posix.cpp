// Audio events in the native build: a flag under a mutex and a condition
// variable. There is no system handle to share with a stream's wait.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "audio/audio_event.h"

namespace tavrin {
namespace {

class ConditionEvent final : public AudioEvent {
public:
    explicit ConditionEvent(bool manualReset) : manualReset_(manualReset) {}

    void set() override {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        changed_.notify_all();
    }

    void reset() override {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }

    bool wait(std::uint32_t milliseconds) override {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled_; })) {
            return false;
        }
        if (!manualReset_) signalled_ = false;
        return true;
    }

    void* nativeHandle() override { return nullptr; }

private:
    const bool manualReset_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace

std::unique_ptr<AudioEvent> createAudioEvent(bool manualReset) {
    return std::make_unique<ConditionEvent>(manualReset);
}

}  // namespace tavrin
