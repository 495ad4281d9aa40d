#pragma once
// What the shell and the tools do with the main window: one table the
// program entry registers at start-up. A null entry is a part this build
// runs without (no menu bar, a console that is never open, no tools window).

#include <windows.h>

#include <cstdint>

namespace tavrin {

struct WindowOperations {
    // The shell's menu bar: builds a new bar and attaches it (at creation and
    // on leaving full screen), and handles every WM_COMMAND of the window
    // (without it a command takes the default path).
    void (*initMenu)(HWND window) = nullptr;
    LRESULT (*menuCommand)(HWND window, WPARAM wParam) = nullptr;

    // The shell's debug console overlay and its input.
    void (*createConsoleOverlay)(HWND window) = nullptr;
    void (*fitConsoleOverlay)() = nullptr;
    void (*destroyConsoleOverlay)() = nullptr;
    bool (*isConsoleOpen)() = nullptr;
    void (*toggleConsole)() = nullptr;
    bool (*consoleKeyDown)(std::uint64_t virtualKey) = nullptr;
    bool (*consoleChar)(std::uint32_t unit) = nullptr;
    bool (*consoleMouseWheel)(int delta) = nullptr;

    // The tools: the tools window and then the script editor go with the main
    // window; the tools window's keyboard filter runs in the message pump
    // (true when it consumed the message, which is then not dispatched).
    void (*destroyToolsWindow)() = nullptr;
    void (*destroyQsxEditor)() = nullptr;
    bool (*toolsPreTranslate)(MSG* message) = nullptr;
};

// The registered table; empty until the program entry fills it.
extern WindowOperations windowOperations;

}  // namespace tavrin
