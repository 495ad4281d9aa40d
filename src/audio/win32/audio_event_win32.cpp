// Audio events on Windows: Win32 events, so a worker waits on its stop event
// and its stream's buffer event in one call.
//
// A manual-reset event also keeps its state in the process: a test without
// waiting reads it there instead of asking the system. Under Wine every wait,
// even one of no time, is a round trip to the wineserver (about 0.1 ms, and
// far more on a busy machine), and the wavetable sequencer tests its stop and
// request events at every MIDI event it plays. The kept state is exact
// because a manual-reset event changes only through set and reset (a wait
// does not clear it, and no handle of one is given to the system to signal).

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "audio/audio_event.h"

namespace tavrin {
namespace {

class Win32Event final : public AudioEvent {
public:
    Win32Event(HANDLE handle, bool manualReset) : handle_(handle), manualReset_(manualReset) {}
    ~Win32Event() override { CloseHandle(handle_); }

    // Under one lock, so that the kept state and the system's follow the
    // same order of sets and resets.
    void set() override {
        std::lock_guard lock(change_);
        SetEvent(handle_);
        signalled_.store(true, std::memory_order_release);
    }
    void reset() override {
        std::lock_guard lock(change_);
        ResetEvent(handle_);
        signalled_.store(false, std::memory_order_release);
    }
    bool wait(std::uint32_t milliseconds) override {
        if (milliseconds == 0 && manualReset_) return signalled_.load(std::memory_order_acquire);
        return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
    }
    void* nativeHandle() override { return handle_; }

private:
    HANDLE handle_;
    const bool manualReset_;
    std::mutex change_;
    std::atomic<bool> signalled_{false};
};

}  // namespace

std::unique_ptr<AudioEvent> createAudioEvent(bool manualReset) {
    HANDLE handle = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    if (handle == nullptr) return nullptr;
    return std::make_unique<Win32Event>(handle, manualReset);
}

int waitForAnyEvent(std::span<AudioEvent* const> events, std::uint32_t milliseconds) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    int indices[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    for (std::size_t i = 0; i < events.size() && count < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (events[i] == nullptr || events[i]->nativeHandle() == nullptr) continue;
        handles[count] = static_cast<HANDLE>(events[i]->nativeHandle());
        indices[count] = static_cast<int>(i);
        ++count;
    }
    if (count == 0) {
        Sleep(milliseconds);
        return -1;
    }
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, milliseconds);
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) return indices[result - WAIT_OBJECT_0];
    return -1;
}

}  // namespace tavrin
