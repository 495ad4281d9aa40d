// The main window's procedure: input routing, the close sequence, paint,
// sizing, menu mode and the window timers. No C++ exception leaves it.

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "audio/music_state.h"
#include "audio/pcm_player.h"
#include "core/config.h"
#include "core/log.h"
#include "engine/dungeon_module.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/game_input.h"
#include "engine/pause_bookkeeping.h"
#include "engine/win32/main_window.h"
#include "video/cursors.h"
#include "video/win32/game_cursors.h"

namespace tavrin {
namespace {

int pointX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int pointY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// Reports a failure the window procedure recovers from.
void reportWindowError(const char* what, const std::exception& error) {
    std::fprintf(stderr, "ERROR: %s\n", error.what());
    std::fflush(stderr);
    appendLog("ENGINE", std::string(what) + ": " + error.what());
}

void runCloseSequence(MainWindow& window) {
    // A configuration that cannot be written must not keep the window open:
    // the failure is reported and closing goes on.
    try {
        saveConfig(window.configFileName);
    } catch (const std::exception& error) {
        reportWindowError("saving the configuration failed", error);
    }
    window.state.window.quitRequested = true;
    stopAllMusic();
    signalAudioStop();
}

LRESULT onDestroy(MainWindow& window) {
    if (windowOperations.destroyConsoleOverlay != nullptr) windowOperations.destroyConsoleOverlay();
    if (windowOperations.destroyToolsWindow != nullptr) windowOperations.destroyToolsWindow();
    if (windowOperations.destroyQsxEditor != nullptr) windowOperations.destroyQsxEditor();
    // A cursor the dungeon hid is shown again: the display counter is the
    // system's, not the window's.
    if (window.state.dungeon.module != nullptr) window.state.dungeon.module->showCursor(true);
    removeMenuMouseHook(window);
    if (window.handle != nullptr) KillTimer(window.handle, cursorTimerId);
    PostQuitMessage(0);
    return 0;
}

LRESULT onPaint(MainWindow& record) {
    const HWND window = record.handle;
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    struct EndPaintGuard {
        HWND window;
        PAINTSTRUCT* paint;
        ~EndPaintGuard() { EndPaint(window, paint); }
    } guard{window, &paint};
    presentFrame(record.state, true);
    return 0;
}

LRESULT onRawInput(MainWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
    InputRouter& inputRouter = window.inputRouter;
    if (!inputRouter.wantsRawMouse(window.rawMouseRegistered)) {
        // Outside the dungeon view: the next absolute record starts afresh.
        window.rawMouseMotion.reset();
        return DefWindowProcW(window.handle, message, wParam, lParam);
    }
    RAWINPUT record{};
    UINT size = sizeof(record);
    const UINT read =
        GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER));
    if (read != static_cast<UINT>(-1) && record.header.dwType == RIM_TYPEMOUSE) {
        const RAWMOUSE& mouse = record.data.mouse;
        const bool virtualDesktop = (mouse.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
        const int areaWidth = GetSystemMetrics(virtualDesktop ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
        const int areaHeight = GetSystemMetrics(virtualDesktop ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
        const MouseMotion motion =
            window.rawMouseMotion.translate(mouse.usFlags, mouse.lLastX, mouse.lLastY, areaWidth, areaHeight);
        inputRouter.rawMouseMotion(motion.dx, motion.dy, window.rawMouseRegistered);
    }
    return 0;
}

LRESULT handleMessage(MainWindow& record, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = record.handle;
    EngineState& engineState = record.state;
    InputRouter& inputRouter = record.inputRouter;
    switch (message) {
        case WM_DESTROY:
            // Again here: a destruction need not have passed through WM_CLOSE.
            signalAudioStop();
            return onDestroy(record);
        case WM_MOVE: {
            fitShellOverlay();
            const LRESULT result = onWindowMoved(record);
            fitShellOverlay();
            return result;
        }
        case WM_SIZE: {
            const LRESULT result = onWindowResized(record, wParam);
            fitShellOverlay();
            return result;
        }
        case WM_SIZING:
            keepAspectWhileSizing(window, wParam, reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case WM_DPICHANGED:
            return onDpiChanged(record, wParam, lParam);
        case WM_ENTERSIZEMOVE:
            onEnterSizeMove(record);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_EXITSIZEMOVE:
            onExitSizeMove(record);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SETFOCUS:
            resumeFor(engineState, pauseFocus);
            return 0;
        case WM_KILLFOCUS:
            record.inputRouter.focusLost();
            pauseFor(engineState, pauseFocus);
            return 0;
        case WM_PAINT:
            return onPaint(record);
        case WM_CLOSE:
            runCloseSequence(record);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SETCURSOR:
            return onSetCursor(record, wParam, lParam);
        case WM_INPUT:
            return onRawInput(record, message, wParam, lParam);
        case WM_KEYDOWN:
            inputRouter.keyDown(wParam, (lParam & (1 << 30)) != 0);
            return 0;
        case WM_KEYUP:
            inputRouter.keyUp(wParam);
            return 0;
        case WM_CHAR:
            inputRouter.character(static_cast<std::uint32_t>(wParam));
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_RETURN) {
                // A fresh press only: held, the key repeats.
                if ((lParam & (1 << 30)) == 0) toggleFullscreen(record);
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SYSCHAR:
            if (wParam == 13) return 0;  // Alt+Enter: no beep
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_TIMER:
            return onTimer(record, wParam);
        case WM_INITMENU:
        case WM_INITMENUPOPUP:
        case WM_ENTERMENULOOP:
            return onMenuLoop(record, message, wParam, lParam);
        case WM_EXITMENULOOP:
            return onExitMenuLoop(record);
        case WM_MOUSEMOVE:
            inputRouter.mouseMove(pointX(lParam), pointY(lParam), record.rawMouseRegistered);
            return 0;
        case WM_LBUTTONDOWN:
            inputRouter.leftButtonDown(pointX(lParam), pointY(lParam));
            return 0;
        case WM_MOUSEWHEEL:
            if (inputRouter.mouseWheel(GET_WHEEL_DELTA_WPARAM(wParam))) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_COMMAND:
            if (windowOperations.menuCommand != nullptr) return windowOperations.menuCommand(window, wParam);
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The record the window was made with becomes its user data.
        auto* record = static_cast<MainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        record->handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    }
    // Before WM_NCCREATE and after WM_NCDESTROY the window has no record:
    // those messages take the default path.
    auto* record = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (record == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    try {
        return handleMessage(*record, message, wParam, lParam);
    } catch (...) {
        if (!record->procError) record->procError = std::current_exception();
        return 0;
    }
}

namespace {

// The main window's record for one of its own windows (a dialog it owns) or
// for the main window itself.
MainWindow* ownerRecord(HWND owned) {
    if (owned == nullptr) return nullptr;
    MainWindow* record = mainWindowRecord(GetAncestor(owned, GA_ROOTOWNER));
    return record != nullptr ? record : mainWindowRecord(owned);
}

}  // namespace

void keepWindowProcError(HWND owned, std::exception_ptr error) {
    MainWindow* record = ownerRecord(owned);
    if (record == nullptr) {
        // No main window to raise it later: it is at least written down.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            reportWindowError("a window procedure failed", failure);
        } catch (...) {
            appendLog("ENGINE", "a window procedure failed");
        }
        return;
    }
    if (!record->procError) record->procError = std::move(error);
}

void rethrowWindowProcError(MainWindow& window) {
    if (!window.procError) return;
    std::exception_ptr error = std::move(window.procError);
    window.procError = nullptr;
    std::rethrow_exception(error);
}

void rethrowWindowProcError(HWND owned) {
    if (MainWindow* record = ownerRecord(owned)) rethrowWindowProcError(*record);
}

// Menu mode and timers.

LRESULT onMenuLoop(MainWindow& record, UINT message, WPARAM wParam, LPARAM lParam) {
    record.state.window.menuMode = true;
    pauseFor(record.state, pauseMenuLoop);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return DefWindowProcW(record.handle, message, wParam, lParam);
}

LRESULT onExitMenuLoop(MainWindow& record) {
    SetTimer(record.handle, menuExitTimerId, 50, nullptr);
    resumeFor(record.state, pauseMenuLoop);
    return DefWindowProcW(record.handle, WM_EXITMENULOOP, 0, 0);
}

LRESULT onTimer(MainWindow& record, UINT_PTR timerId) {
    const HWND window = record.handle;
    EngineState& engineState = record.state;
    POINT& lastPointer = record.lastPointer;
    bool& pointerInClient = record.pointerInClient;
    if (timerId == menuExitTimerId) {
        KillTimer(window, menuExitTimerId);
        engineState.window.menuMode = false;
    } else if (timerId == cursorTimerId) {
        if (cursorsReady) advanceCursorAnimation();
        if (!engineState.window.menuMode && !engineState.raycast.active) {
            POINT pointer;
            if (GetCursorPos(&pointer) && (pointer.x != lastPointer.x || pointer.y != lastPointer.y)) {
                lastPointer = pointer;
                POINT client = pointer;
                RECT area;
                pointerInClient = ScreenToClient(window, &client) && GetClientRect(window, &area) &&
                                  PtInRect(&area, client);
            }
            if (pointerInClient) {
                PostMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            }
        }
    }
    return 0;
}

LRESULT onSetCursor(MainWindow& record, WPARAM wParam, LPARAM lParam) {
    const HWND window = record.handle;
    const EngineState& engineState = record.state;
    const WORD hitTest = LOWORD(lParam);
    if (!engineState.window.menuMode && hitTest == HTCLIENT) {
        SetCursor(currentCursorHandle(gamePointerHidden(engineState)));
        return TRUE;
    }
    if (engineState.window.menuMode) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    return DefWindowProcW(window, WM_SETCURSOR, wParam, lParam);
}

// A thread's hook has no user data: it reads the menu mode from the program's
// one engine state.
LRESULT CALLBACK menuMouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && engineState.window.menuMode && wParam == WM_MOUSEMOVE) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // The system ignores the hook handle passed on.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void installMenuMouseHook(MainWindow& window) {
    if (!window.mouseHook) {
        window.mouseHook.reset(SetWindowsHookExW(WH_MOUSE, menuMouseHook, nullptr, GetCurrentThreadId()));
    }
}

void removeMenuMouseHook(MainWindow& window) { window.mouseHook.reset(); }

void refreshHoverCursor(MainWindow& window) {
    POINT pointer;
    if (window.handle == nullptr || !GetCursorPos(&pointer) || !ScreenToClient(window.handle, &pointer)) return;
    window.inputTargets.updateHoverCursor(pointer.x, pointer.y);
}

void applyClientCursor(MainWindow& window) {
    const HWND mainWindow = window.handle;
    POINT pointer;
    RECT area;
    if (mainWindow == nullptr || window.state.window.menuMode || !GetCursorPos(&pointer) ||
        !ScreenToClient(mainWindow, &pointer) || !GetClientRect(mainWindow, &area) || !PtInRect(&area, pointer)) {
        return;
    }
    SetCursor(currentCursorHandle(gamePointerHidden(window.state)));
}

void stopWindowTimers(const EngineState& state) {
    const HWND mainWindow = mainWindowHandle(state);
    if (mainWindow == nullptr) return;
    KillTimer(mainWindow, cursorTimerId);
    KillTimer(mainWindow, menuExitTimerId);
}

void startCursorTimer(const EngineState& state) {
    const HWND mainWindow = mainWindowHandle(state);
    if (mainWindow != nullptr) SetTimer(mainWindow, cursorTimerId, 66, nullptr);
}

// The message pump.

namespace {

bool pumpQueue(EngineState& state, MainWindow* window) {
    // An error a modal loop's dispatch kept surfaces at the next pump too.
    if (window != nullptr) rethrowWindowProcError(*window);
    MSG msg;
    for (;;) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A modal loop may have taken the quit message; the flag still
            // ends the caller's loop, so the game never runs on without a window.
            return !state.window.quitRequested;
        }
        if (msg.message == WM_QUIT) {
            if (!state.window.quitRequested) {
                state.window.quitRequested = true;
                stopAllMusic();
                signalAudioStop();
            }
            return false;
        }
        if (windowOperations.toolsPreTranslate != nullptr && windowOperations.toolsPreTranslate(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (window != nullptr) rethrowWindowProcError(*window);
    }
}

}  // namespace

bool pumpMessages(MainWindow& window) { return pumpQueue(window.state, &window); }

bool pumpMessages(EngineState& state) { return pumpQueue(state, mainWindowRecord(mainWindowHandle(state))); }

void waitForInputOrTimeout(std::uint32_t milliseconds) {
    // QS_ALLINPUT | QS_TOUCH | QS_POINTER
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, 0x1CFF);
}

}  // namespace tavrin
