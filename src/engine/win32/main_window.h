#pragma once
// The game's main window: creation and destruction, monitors, sizing, full
// screen, the message pump and the window procedure.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

namespace tavrin {

inline constexpr wchar_t mainWindowClassName[] = L"tavrinClass";
inline constexpr UINT_PTR cursorTimerId = 31754;    // 66 ms: cursor animation and hover refresh
inline constexpr UINT_PTR menuExitTimerId = 31755;  // 50 ms one-shot: ends menu mode

// Null before creation and after destroyMainWindow.
extern HWND mainWindow;
// Raw mouse input was registered for the window.
extern bool rawMouseRegistered;

// The presentation scale the game cursors were last built for (-1: never).
extern float cursorScale;

// The configuration file the window's close sequence and the engine's
// shutdown write ("config.json" beside the executable).
extern std::string engineConfigFileName;

void createMainWindow();
void destroyMainWindow();
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM user);
void rebuildMonitorList();
void toggleFullscreen();
LRESULT onWindowMoved(HWND window);
void keepAspectWhileSizing(HWND window, WPARAM edge, RECT* rect);
// WM_DPICHANGED: moves the window to the system's suggestion, with the client
// area kept 2:1 inside the frame of the new DPI.
LRESULT onDpiChanged(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT onWindowResized(HWND window, WPARAM sizeType);
void onEnterSizeMove();
void onExitSizeMove(HWND window);
void reapplyWindowSize();
int monitorRefreshRate();

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Menu mode, timers and the mouse hook.
LRESULT onMenuLoop(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onExitMenuLoop(HWND window);
LRESULT onTimer(HWND window, UINT_PTR timerId);
LRESULT onSetCursor(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK menuMouseHook(int code, WPARAM wParam, LPARAM lParam);
void installMenuMouseHook();
void removeMenuMouseHook();
void updateHoverCursor(POINT client);
void refreshHoverCursor();
// The pointer the client area shows now (the game cursor, or none while a
// video plays), at once when the pointer is over the client area.
void applyClientCursor();
void stopWindowTimers();
void startCursorTimer();

// Empties the thread's message queue without waiting. False once the program
// is quitting: when the quit message arrives, and also when a modal loop took
// that message and only the quit flag tells of it.
bool pumpMessages();

// No C++ exception crosses the window procedure: it keeps the first one here
// and the pump raises it once the message's dispatch has returned.
void keepWindowProcError(std::exception_ptr error);
void rethrowWindowProcError();

// Every WM_COMMAND of the main window goes to the handler registered here
// (the menu's); without one it takes the default path.
using MenuCommandHandler = LRESULT (*)(HWND window, WPARAM wParam);
void setMenuCommandHandler(MenuCommandHandler handler);

// The shell's parts of the main window: its menu bar and the debug console
// overlay with the console's input. The program entry registers them; a null
// entry is a part this build runs without (no menu bar, a console that is
// never open).
struct ShellWindowHooks {
    // Builds a new menu bar and attaches it (at creation and on leaving full screen).
    void (*initMenu)(HWND window) = nullptr;
    void (*createConsoleOverlay)(HWND window) = nullptr;
    void (*fitConsoleOverlay)() = nullptr;
    void (*destroyConsoleOverlay)() = nullptr;
    bool (*isConsoleOpen)() = nullptr;
    void (*toggleConsole)() = nullptr;
    bool (*consoleKeyDown)(std::uint64_t virtualKey) = nullptr;
    bool (*consoleChar)(std::uint32_t unit) = nullptr;
    bool (*consoleMouseWheel)(int delta) = nullptr;
};
extern ShellWindowHooks shellWindowHooks;

// The tools window's parts of the main window: its teardown with the main
// window and its keyboard filter in the message pump. Null: no tools window
// in this build.
struct ToolsWindowHooks {
    void (*destroyToolsWindow)() = nullptr;
    // The script editor goes with the main window too, after the tools window.
    void (*destroyQsxEditor)() = nullptr;
    // True when the message was consumed and must not be dispatched.
    bool (*toolsPreTranslate)(MSG* message) = nullptr;
};
extern ToolsWindowHooks toolsWindowHooks;
// Fits the shell's console overlay to the client area when there is one.
void fitShellOverlay();

// Waits until the time is up or input or a message arrives.
void waitForInputOrTimeout(std::uint32_t milliseconds);

}  // namespace tavrin
