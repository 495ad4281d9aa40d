#pragma once
// What the engine's portable core asks of the operating system: the message
// pump, the quit message, sleeping, the error box and the cursor. The window
// layer installs these at start-up (as it installs the present's wait); while
// a seam is absent the engine does without it, so the core runs natively.

#include <cstdint>
#include <string>

namespace tavrin {

struct EnginePlatform {
    // Empties the message queue; false once the program is quitting.
    bool (*pumpMessages)() = nullptr;
    // PostQuitMessage: the main loop ends at its next pump.
    void (*postQuitMessage)(int exitCode) = nullptr;
    void (*sleepMilliseconds)(std::uint32_t milliseconds) = nullptr;
    // A message box titled "Error" with the error icon.
    void (*showErrorBox)(const std::string& text) = nullptr;
    // SetCursor with the pointer the client area shows now (the game cursor,
    // or none while a video plays).
    void (*setGameCursor)() = nullptr;
    // The window-size handling for the current client size.
    void (*reapplyWindowSize)() = nullptr;
    // The hover cursor for where the pointer is now.
    void (*refreshHoverCursor)() = nullptr;
};

extern EnginePlatform enginePlatform;

// The seams with their stand-ins: without a pump the quit flag answers,
// without a quit message the quit flag is set, without a sleep the thread
// sleeps; the others do nothing.
bool enginePumpMessages();
void enginePostQuitMessage(int exitCode);
void engineSleep(std::uint32_t milliseconds);
void engineErrorBox(const std::string& text);
void engineSetCursor();
void engineReapplyWindowSize();
void engineRefreshHoverCursor();

}  // namespace tavrin
