#pragma once
// A signal that an audio worker waits on together with its stream's buffer
// event: a Win32 event on Windows (so one wait covers both), a condition
// variable in the native build. Set from any thread.

#include <cstdint>
#include <memory>
#include <span>

namespace tavrin {

// A wait's time limit meaning "no limit".
inline constexpr std::uint32_t waitForever = 0xFFFFFFFFu;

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

// Waits until one of the events is signalled and returns its index (the
// first one, in order, when several are); -1 when none is within the time.
// Null entries are never signalled. An auto-reset event is cleared by the
// wait it ends.
int waitForAnyEvent(std::span<AudioEvent* const> events, std::uint32_t milliseconds);

}  // namespace tavrin
