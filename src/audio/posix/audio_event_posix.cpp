// Audio events in the native build: flags under one mutex and one condition
// variable that every event shares, so a wait can cover several events at
// once as the system's multiple-object wait does. There is no system handle
// to share with a stream's wait.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "audio/audio_event.h"

namespace tavrin {
namespace {

std::mutex& eventMutex() {
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& eventChanged() {
    static std::condition_variable changed;
    return changed;
}

class ConditionEvent final : public AudioEvent {
public:
    explicit ConditionEvent(bool manualReset) : manualReset_(manualReset) {}

    void set() override {
        {
            std::lock_guard lock(eventMutex());
            signalled_ = true;
        }
        eventChanged().notify_all();
    }

    void reset() override {
        std::lock_guard lock(eventMutex());
        signalled_ = false;
    }

    bool wait(std::uint32_t milliseconds) override {
        AudioEvent* self = this;
        return waitForAnyEvent(std::span<AudioEvent* const>(&self, 1), milliseconds) == 0;
    }

    void* nativeHandle() override { return nullptr; }

    // Under the shared mutex: takes the signal (clearing an auto-reset event).
    bool take() {
        if (!signalled_) return false;
        if (!manualReset_) signalled_ = false;
        return true;
    }

private:
    const bool manualReset_;
    bool signalled_ = false;
};

}  // namespace

std::unique_ptr<AudioEvent> createAudioEvent(bool manualReset) {
    return std::make_unique<ConditionEvent>(manualReset);
}

int waitForAnyEvent(std::span<AudioEvent* const> events, std::uint32_t milliseconds) {
    std::unique_lock lock(eventMutex());
    int found = -1;
    const auto ready = [&] {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] != nullptr && static_cast<ConditionEvent*>(events[i])->take()) {
                found = static_cast<int>(i);
                return true;
            }
        }
        return false;
    };
    // A test without waiting looks at the flags and nothing more: a timed
    // wait of no time still goes to sleep in the kernel until its timer
    // fires, and the wavetable sequencer tests its two events at every MIDI
    // event it plays (a chord of 32 notes took milliseconds in these polls).
    if (milliseconds == 0) {
        ready();
        return found;
    }
    if (milliseconds == waitForever) {
        eventChanged().wait(lock, ready);
    } else {
        eventChanged().wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    }
    return found;
}

}  // namespace tavrin
