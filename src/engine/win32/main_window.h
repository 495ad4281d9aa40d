#pragma once
// The game's main window: creation and destruction, monitors, sizing, full
// screen, the message pump and the window procedure.

#include <windows.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "core/win32/unique_win_handle.h"
#include "engine/engine_state.h"
#include "engine/input_routing.h"
#include "engine/raw_mouse_motion.h"
#include "engine/win32/window_input_targets.h"
#include "engine/win32/window_operations.h"
#include "engine/window_geometry.h"

namespace tavrin {

inline constexpr wchar_t mainWindowClassName[] = L"tavrinClass";
inline constexpr UINT_PTR cursorTimerId = 31754;    // 66 ms: cursor animation and hover refresh
inline constexpr UINT_PTR menuExitTimerId = 31755;  // 50 ms one-shot: ends menu mode

// The window's own record: what the window keeps between messages. The code
// that makes the window owns it (the engine's run, a test) and hands it to
// the calls below; the window procedure reaches it through the window's user
// data. It outlives the window it describes and serves the next one.
struct MainWindow {
    explicit MainWindow(EngineState& engine);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    EngineState& state;
    // Null before creation and after destroyMainWindow.
    HWND handle = nullptr;
    // The configuration file the close sequence and the engine's shutdown
    // write ("config.json" beside the executable).
    std::string configFileName = "config.json";
    // Raw mouse input was registered for the window.
    bool rawMouseRegistered = false;
    // The presentation scale the game cursors were last built for (-1: never).
    float cursorScale = -1.0f;
    // The windowed style and normal rectangle (screen coordinates), taken
    // when full screen is entered.
    LONG savedStyle = WS_OVERLAPPEDWINDOW;
    std::optional<WindowRect> savedNormalRect;
    // A monitor number the next switch to full screen uses first (0 = none).
    int pendingFullscreenDisplay = 0;
    bool inSizeMove = false;
    // The monitor last asked for its refresh rate, and that rate.
    HMONITOR refreshMonitor = nullptr;
    int refreshRate = 60;
    // The pointer's last screen position seen by the cursor timer, and
    // whether it lay over the client area.
    POINT lastPointer{INT_MIN, INT_MIN};
    bool pointerInClient = false;
    WindowInputTargets inputTargets;
    InputRouter inputRouter;
    RawMouseMotion rawMouseMotion;
    UniqueHook mouseHook;
    // The first C++ exception a window procedure of this thread kept, raised
    // by the pump once the message's dispatch has returned.
    std::exception_ptr procError;
};

// The record of a main window (its user data), or null for any other window.
MainWindow* mainWindowRecord(HWND window);
// The main window while it exists (the window the back ends draw into).
HWND mainWindowHandle(const EngineState& state);

void createMainWindow(MainWindow& window);
void destroyMainWindow(MainWindow& window);
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM user);
void rebuildMonitorList(EngineState& state);
void toggleFullscreen(MainWindow& window);
LRESULT onWindowMoved(MainWindow& window);
void keepAspectWhileSizing(HWND window, WPARAM edge, RECT* rect);
// WM_DPICHANGED: moves the window to the system's suggestion, with the client
// area kept 2:1 inside the frame of the new DPI.
LRESULT onDpiChanged(MainWindow& window, WPARAM wParam, LPARAM lParam);
LRESULT onWindowResized(MainWindow& window, WPARAM sizeType);
void onEnterSizeMove(MainWindow& window);
void onExitSizeMove(MainWindow& window);
void reapplyWindowSize(MainWindow& window);
int monitorRefreshRate(MainWindow& window);

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Menu mode, timers and the mouse hook.
LRESULT onMenuLoop(MainWindow& window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onExitMenuLoop(MainWindow& window);
LRESULT onTimer(MainWindow& window, UINT_PTR timerId);
LRESULT onSetCursor(MainWindow& window, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK menuMouseHook(int code, WPARAM wParam, LPARAM lParam);
void installMenuMouseHook(MainWindow& window);
void removeMenuMouseHook(MainWindow& window);
void refreshHoverCursor(MainWindow& window);
// The pointer the client area shows now (the game cursor, or none while a
// video plays), at once when the pointer is over the client area.
void applyClientCursor(MainWindow& window);
// The main window's timers stop while another window of the program takes
// the screen, and the cursor timer starts again when it is gone.
void stopWindowTimers(const EngineState& state);
void startCursorTimer(const EngineState& state);

// Empties the thread's message queue without waiting. False once the program
// is quitting: when the quit message arrives, and also when a modal loop took
// that message and only the quit flag tells of it.
bool pumpMessages(MainWindow& window);
// The same for callers that hold only the engine state: the main window's
// record when the window exists, else the queue alone.
bool pumpMessages(EngineState& state);

// No C++ exception crosses a window procedure: the main window's procedure,
// and the dialogs it owns, keep the first one in the main window's record
// (reached from `owned`, the window itself or one it owns), and the pump
// raises it once the message's dispatch has returned, or at its next call
// when a modal loop did the dispatching. Without a main window the error is
// logged.
void keepWindowProcError(HWND owned, std::exception_ptr error);
void rethrowWindowProcError(MainWindow& window);
void rethrowWindowProcError(HWND owned);

// Fits the shell's console overlay to the client area when there is one.
void fitShellOverlay();

// Waits until the time is up or input or a message arrives.
void waitForInputOrTimeout(std::uint32_t milliseconds);

}  // namespace tavrin
