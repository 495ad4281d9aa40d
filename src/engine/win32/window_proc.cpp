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
#include "core/win32/unique_win_handle.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/game_input.h"
#include "engine/input_routing.h"
#include "engine/pause_bookkeeping.h"
#include "engine/raw_mouse_motion.h"
#include "engine/win32/main_window.h"
#include "video/cursors.h"
#include "video/win32/game_cursors.h"

namespace tavrin {
namespace {

// The window's input reaches the subsystems of this build: the debug console
// through the shell's hooks, the script's input loops and the game menu
// through the game input handlers, the dungeon view (keys, mouse motion and
// the map overlay) through its hooks.
class WindowInputTargets final : public InputTargets {
public:
    bool consoleOpen() override {
        return shellWindowHooks.isConsoleOpen != nullptr && shellWindowHooks.isConsoleOpen();
    }
    void toggleConsole() override {
        if (shellWindowHooks.toggleConsole != nullptr) shellWindowHooks.toggleConsole();
    }
    void consoleKeyDown(std::uint64_t key) override {
        if (shellWindowHooks.consoleKeyDown != nullptr) shellWindowHooks.consoleKeyDown(key);
    }
    bool consoleChar(std::uint32_t unit) override {
        return shellWindowHooks.consoleChar != nullptr && shellWindowHooks.consoleChar(unit);
    }
    bool consoleMouseWheel(int delta) override {
        return shellWindowHooks.consoleMouseWheel != nullptr && shellWindowHooks.consoleMouseWheel(delta);
    }
    bool handleEscape() override { return tavrin::handleEscape(engineState); }
    bool scriptInputActive() override { return qsxInputActive(engineState); }
    void handleKeyChar(std::uint32_t character) override {
        tavrin::handleKeyChar(engineState, static_cast<char>(character));
    }
    void handleLeftClick(int x, int y) override { tavrin::handleLeftClick(engineState, x, y); }
    void updateHoverCursor(int x, int y) override { tavrin::updateHoverCursor(POINT{x, y}); }
    void clearRaycastKeys() override {
        if (dungeonHooks.clearRaycastKeys != nullptr) dungeonHooks.clearRaycastKeys();
    }
    void raycastKeyDown(std::uint64_t virtualKey) override {
        if (dungeonHooks.raycastKeyDown != nullptr) dungeonHooks.raycastKeyDown(virtualKey);
    }
    void raycastKeyUp(std::uint64_t virtualKey) override {
        if (dungeonHooks.raycastKeyUp != nullptr) dungeonHooks.raycastKeyUp(virtualKey);
    }
    bool mapOverlayToggled() override {
        return dungeonHooks.mapOverlayToggled != nullptr && dungeonHooks.mapOverlayToggled();
    }
    void showMapOverlay() override {
        if (dungeonHooks.showMapOverlay != nullptr) dungeonHooks.showMapOverlay();
    }
    void hideMapOverlay() override {
        if (dungeonHooks.hideMapOverlay != nullptr) dungeonHooks.hideMapOverlay();
    }
    void applyMouseLook(int dx, int dy) override {
        if (dungeonHooks.applyMouseLook != nullptr) dungeonHooks.applyMouseLook(dx, dy);
    }
    void recenterMouseLook() override {
        if (dungeonHooks.recenterMouseLook != nullptr) dungeonHooks.recenterMouseLook();
    }
};

WindowInputTargets inputTargets;
MenuCommandHandler menuCommandHandler = nullptr;
InputRouter inputRouter(engineState, inputTargets);
RawMouseMotion rawMouseMotion;
UniqueHook mouseHook;
std::exception_ptr windowProcError;

int pointX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int pointY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// Reports a failure the window procedure recovers from.
void reportWindowError(const char* what, const std::exception& error) {
    std::fprintf(stderr, "ERROR: %s\n", error.what());
    std::fflush(stderr);
    appendLog("ENGINE", std::string(what) + ": " + error.what());
}

void runCloseSequence() {
    // A configuration that cannot be written must not keep the window open:
    // the failure is reported and closing goes on.
    try {
        saveConfig(engineConfigFileName);
    } catch (const std::exception& error) {
        reportWindowError("saving the configuration failed", error);
    }
    engineState.window.quitRequested = true;
    stopAllMusic();
    signalAudioStop();
}

LRESULT onDestroy() {
    if (shellWindowHooks.destroyConsoleOverlay != nullptr) shellWindowHooks.destroyConsoleOverlay();
    if (toolsWindowHooks.destroyToolsWindow != nullptr) toolsWindowHooks.destroyToolsWindow();
    if (toolsWindowHooks.destroyQsxEditor != nullptr) toolsWindowHooks.destroyQsxEditor();
    // A cursor the dungeon hid is shown again: the display counter is the
    // system's, not the window's.
    if (dungeonHooks.showDungeonCursor != nullptr) dungeonHooks.showDungeonCursor();
    removeMenuMouseHook();
    if (mainWindow != nullptr) KillTimer(mainWindow, cursorTimerId);
    PostQuitMessage(0);
    return 0;
}

LRESULT onPaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    struct EndPaintGuard {
        HWND window;
        PAINTSTRUCT* paint;
        ~EndPaintGuard() { EndPaint(window, paint); }
    } guard{window, &paint};
    presentFrame(engineState, true);
    return 0;
}

LRESULT onRawInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!inputRouter.wantsRawMouse(rawMouseRegistered)) {
        // Outside the dungeon view: the next absolute record starts afresh.
        rawMouseMotion.reset();
        return DefWindowProcW(window, message, wParam, lParam);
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
        const MouseMotion motion = rawMouseMotion.translate(mouse.usFlags, mouse.lLastX, mouse.lLastY, areaWidth, areaHeight);
        inputRouter.rawMouseMotion(motion.dx, motion.dy, rawMouseRegistered);
    }
    return 0;
}

LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // Again here: a destruction need not have passed through WM_CLOSE.
            signalAudioStop();
            return onDestroy();
        case WM_MOVE: {
            fitShellOverlay();
            const LRESULT result = onWindowMoved(window);
            fitShellOverlay();
            return result;
        }
        case WM_SIZE: {
            const LRESULT result = onWindowResized(window, wParam);
            fitShellOverlay();
            return result;
        }
        case WM_SIZING:
            keepAspectWhileSizing(window, wParam, reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case WM_DPICHANGED:
            return onDpiChanged(window, wParam, lParam);
        case WM_ENTERSIZEMOVE:
            onEnterSizeMove();
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_EXITSIZEMOVE:
            onExitSizeMove(window);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SETFOCUS:
            resumeFor(engineState, pauseFocus);
            return 0;
        case WM_KILLFOCUS:
            inputTargets.clearRaycastKeys();
            pauseFor(engineState, pauseFocus);
            return 0;
        case WM_PAINT:
            return onPaint(window);
        case WM_CLOSE:
            runCloseSequence();
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SETCURSOR:
            return onSetCursor(window, wParam, lParam);
        case WM_INPUT:
            return onRawInput(window, message, wParam, lParam);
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
                if ((lParam & (1 << 30)) == 0) toggleFullscreen();
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SYSCHAR:
            if (wParam == 13) return 0;  // Alt+Enter: no beep
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_TIMER:
            return onTimer(window, wParam);
        case WM_INITMENU:
        case WM_INITMENUPOPUP:
        case WM_ENTERMENULOOP:
            return onMenuLoop(window, message, wParam, lParam);
        case WM_EXITMENULOOP:
            return onExitMenuLoop(window);
        case WM_MOUSEMOVE:
            inputRouter.mouseMove(pointX(lParam), pointY(lParam), rawMouseRegistered);
            return 0;
        case WM_LBUTTONDOWN:
            inputRouter.leftButtonDown(pointX(lParam), pointY(lParam));
            return 0;
        case WM_MOUSEWHEEL:
            if (inputRouter.mouseWheel(GET_WHEEL_DELTA_WPARAM(wParam))) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_COMMAND:
            if (menuCommandHandler != nullptr) return menuCommandHandler(window, wParam);
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return handleMessage(window, message, wParam, lParam);
    } catch (...) {
        keepWindowProcError(std::current_exception());
        return 0;
    }
}

void setMenuCommandHandler(MenuCommandHandler handler) { menuCommandHandler = handler; }

void keepWindowProcError(std::exception_ptr error) {
    if (!windowProcError) windowProcError = std::move(error);
}

void rethrowWindowProcError() {
    if (!windowProcError) return;
    std::exception_ptr error = std::move(windowProcError);
    windowProcError = nullptr;
    std::rethrow_exception(error);
}

// Menu mode and timers.

LRESULT onMenuLoop(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    engineState.window.menuMode = true;
    pauseFor(engineState, pauseMenuLoop);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT onExitMenuLoop(HWND window) {
    SetTimer(window, menuExitTimerId, 50, nullptr);
    resumeFor(engineState, pauseMenuLoop);
    return DefWindowProcW(window, WM_EXITMENULOOP, 0, 0);
}

LRESULT onTimer(HWND window, UINT_PTR timerId) {
    static POINT lastPointer{INT_MIN, INT_MIN};
    static bool pointerInClient = false;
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

LRESULT onSetCursor(HWND window, WPARAM wParam, LPARAM lParam) {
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

LRESULT CALLBACK menuMouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && engineState.window.menuMode && wParam == WM_MOUSEMOVE) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return CallNextHookEx(mouseHook.get(), code, wParam, lParam);
}

void installMenuMouseHook() {
    if (!mouseHook) mouseHook.reset(SetWindowsHookExW(WH_MOUSE, menuMouseHook, nullptr, GetCurrentThreadId()));
}

void removeMenuMouseHook() {
    mouseHook.reset();
}

void updateHoverCursor(POINT point) { currentCursorKind = hoverCursorKind(engineState, point.x, point.y); }

void refreshHoverCursor() {
    POINT pointer;
    if (mainWindow == nullptr || !GetCursorPos(&pointer) || !ScreenToClient(mainWindow, &pointer)) return;
    updateHoverCursor(pointer);
}

void applyClientCursor() {
    POINT pointer;
    RECT area;
    if (mainWindow == nullptr || engineState.window.menuMode || !GetCursorPos(&pointer) || !ScreenToClient(mainWindow, &pointer) ||
        !GetClientRect(mainWindow, &area) || !PtInRect(&area, pointer)) {
        return;
    }
    SetCursor(currentCursorHandle(gamePointerHidden(engineState)));
}

void stopWindowTimers() {
    if (mainWindow == nullptr) return;
    KillTimer(mainWindow, cursorTimerId);
    KillTimer(mainWindow, menuExitTimerId);
}

void startCursorTimer() {
    if (mainWindow != nullptr) SetTimer(mainWindow, cursorTimerId, 66, nullptr);
}

// The message pump.

bool pumpMessages() {
    MSG msg;
    for (;;) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A modal loop may have taken the quit message; the flag still
            // ends the caller's loop, so the game never runs on without a window.
            return !engineState.window.quitRequested;
        }
        if (msg.message == WM_QUIT) {
            if (!engineState.window.quitRequested) {
                engineState.window.quitRequested = true;
                stopAllMusic();
                signalAudioStop();
            }
            return false;
        }
        if (toolsWindowHooks.toolsPreTranslate != nullptr && toolsWindowHooks.toolsPreTranslate(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        rethrowWindowProcError();
    }
}

void waitForInputOrTimeout(std::uint32_t milliseconds) {
    // QS_ALLINPUT | QS_TOUCH | QS_POINTER
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, 0x1CFF);
}

}  // namespace tavrin
