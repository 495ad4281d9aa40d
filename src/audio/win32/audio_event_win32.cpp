// Audio events on Windows: Win32 events, so a worker waits on its stop event
// and its stream's buffer event in one call.

#include <windows.h>

#include <vector>

#include "audio/audio_event.h"

namespace tavrin {
namespace {

class Win32Event final : public AudioEvent {
public:
    explicit Win32Event(HANDLE handle) : handle_(handle) {}
    ~Win32Event() override { CloseHandle(handle_); }

    void set() override { SetEvent(handle_); }
    void reset() override { ResetEvent(handle_); }
    bool wait(std::uint32_t milliseconds) override { return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0; }
    void* nativeHandle() override { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<AudioEvent> createAudioEvent(bool manualReset) {
    HANDLE handle = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    if (handle == nullptr) return nullptr;
    return std::make_unique<Win32Event>(handle);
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
