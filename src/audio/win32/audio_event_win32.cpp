// Audio events on Windows: Win32 events, so a worker waits on its stop event
// and its stream's buffer event in one call.

#include <windows.h>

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

}  // namespace tavrin
