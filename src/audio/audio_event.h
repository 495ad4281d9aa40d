#pragma once
// A signal that an audio worker waits on together with its stream's buffer
// event: a Win32 event on Windows (so one wait covers both), a condition
// variable in the native build. Set from any thread.

#include <cstdint>
#include <memory>

namespace tavrin {

class AudioEvent {
public:
    virtual ~AudioEvent() = default;
    virtual void set() = 0;
    virtual void reset() = 0;
    // True when the event is (or becomes) signalled within the time; 0 tests
    // without waiting. An auto-reset event is cleared by the wait it ends.
    virtual bool wait(std::uint32_t milliseconds) = 0;
    // The operating system's handle (the Win32 event), or null.
    virtual void* nativeHandle() = 0;
};

// A new, unsignalled event; null when the system cannot make one.
std::unique_ptr<AudioEvent> createAudioEvent(bool manualReset);

}  // namespace tavrin
