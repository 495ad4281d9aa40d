// The main window's life, its monitors, its size and full screen.

#include "engine/win32/main_window.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/log.h"
#include "engine/dungeon_module.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/pause_bookkeeping.h"
#include "engine/renderer_selection.h"
#include "engine/window_geometry.h"
#include "render/renderer_backend.h"
#include "video/win32/game_cursors.h"

namespace tavrin {

WindowOperations windowOperations;

MainWindow::MainWindow(EngineState& engine)
    : state(engine), inputTargets(engine), inputRouter(engine, inputTargets) {}

MainWindow* mainWindowRecord(HWND window) {
    if (window == nullptr) return nullptr;
    wchar_t className[64] = {};
    if (GetClassNameW(window, className, 64) == 0 || std::wcscmp(className, mainWindowClassName) != 0) return nullptr;
    return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND mainWindowHandle(const EngineState& state) { return static_cast<HWND>(state.window.rendererWindow); }

namespace {

// The outer size counts the menu bar the window gets right after creation,
// so the client area keeps 2:1 once the bar takes its height.
BOOL mainWindowMenuBar() { return windowOperations.initMenu != nullptr ? TRUE : FALSE; }

WindowRect toWindowRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The frame the system draws around a client area of this style at `dpi`.
WindowFrame windowFrame(DWORD style, DWORD exStyle, bool menu, UINT dpi) {
    RECT outer{0, 0, 0, 0};
    if (!AdjustWindowRectExForDpi(&outer, style, menu ? TRUE : FALSE, exStyle, dpi)) {
        AdjustWindowRectEx(&outer, style, menu ? TRUE : FALSE, exStyle);
    }
    return {-outer.left, -outer.top, outer.right, outer.bottom};
}

WindowFrame windowFrame(HWND window, UINT dpi) {
    return windowFrame(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)),
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), GetMenu(window) != nullptr, dpi);
}

UINT windowDpi(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The window's normal rectangle in screen coordinates.
std::optional<WindowRect> normalScreenRect(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement)) return std::nullopt;
    const WindowRect normal = toWindowRect(placement.rcNormalPosition);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return normal;
    return workspaceToScreen(normal, toWindowRect(info.rcMonitor), toWindowRect(info.rcWork));
}

std::optional<WindowRect> nearestMonitorRect(HWND window) {
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) return std::nullopt;
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return toWindowRect(info.rcMonitor);
}

std::wstring widenedVersion() {
    // The version text is ASCII: widen it character by character.
    std::wstring title;
    for (char c : appVersion) title.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return title;
}

void rebuildCursorsForScale(MainWindow& window) {
    if (!cursorsReady || presentScale == window.cursorScale) return;
    rescaleCursors(presentScale);
    window.cursorScale = presentScale;
    refreshHoverCursor(window);
}

// A window made or destroyed while the dungeon is shown hides or shows the
// system cursor through the dungeon's own record when the dungeon is part of
// the program: the window teardown shows it there too, and the display
// counter must see one show for each hide.
void setDungeonCursorShown(EngineState& state, bool shown) {
    if (state.dungeon.module != nullptr) {
        state.dungeon.module->showCursor(shown);
    } else {
        ShowCursor(shown ? TRUE : FALSE);
    }
}

// A setting read as a 64-bit number, narrowed to int at the range's ends.
int saturatedInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM user) {
    EngineState& state = *reinterpret_cast<EngineState*>(user);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        MonitorEntry entry;
        entry.number = static_cast<int>(state.monitors.size()) + 1;
        entry.left = info.rcMonitor.left;
        entry.top = info.rcMonitor.top;
        entry.right = info.rcMonitor.right;
        entry.bottom = info.rcMonitor.bottom;
        entry.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        // No C++ exception may cross the system's enumeration.
        try {
            state.monitors.push_back(entry);
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
    }
    return TRUE;
}

void rebuildMonitorList(EngineState& state) {
    state.monitors.clear();
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&state));
}

void createMainWindow(MainWindow& window) {
    EngineState& engineState = window.state;
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const bool startFullscreen = configBool("fullscreen", false);
    rebuildMonitorList(engineState);
    const std::int64_t display = configInt("display", 1);
    const std::optional<MonitorEntry> monitor = chooseMonitor(engineState.monitors, display);

    // A width the window cannot use (missing, below 640, absurdly large, odd)
    // is corrected and written back, so the saved file holds what is shown.
    const std::int64_t configuredWidth = configInt("width", 640);
    const int width = validClientWidth(configuredWidth);
    if (width != configuredWidth || !appConfig.contains("width") || !appConfig["width"].is_number_integer()) {
        appConfig["width"] = width;
    }
    engineState.clientWidth = width;
    engineState.clientHeight = width / 2;
    std::int64_t x = configInt("x", 100);
    std::int64_t y = configInt("y", 100);

    int left = CW_USEDEFAULT;
    int top = CW_USEDEFAULT;
    if (monitor && startFullscreen) {
        const WindowPosition p = clampedStartPosition(*monitor, x, y);
        left = p.x;
        top = p.y;
    } else if (monitor) {
        // A position the window cannot be reached at (a hand-edited file, a
        // monitor that has since shrunk) is corrected and written back, as
        // the width is.
        const WindowPosition p = reachableStartPosition(*monitor, x, y, width);
        left = p.x;
        top = p.y;
        if (left - monitor->left != x || top - monitor->top != y) {
            x = left - monitor->left;
            y = top - monitor->top;
            appConfig["x"] = x;
            appConfig["y"] = y;
        }
    }
    engineState.windowX = saturatedInt(x);
    engineState.windowY = saturatedInt(y);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Shared: every load hands back the one icon the system keeps for the
    // module, so a class that stays registered across runs and the window's
    // own icon never hold a copy that nobody destroys.
    const HICON icon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(102), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_DEFAULTCOLOR | LR_SHARED));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = mainWindowClassName;
    // A second engine run in one process finds the class still registered.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("Failed register class");
    }

    // The frame is measured at the system's DPI first and again at the
    // window's own once it exists: a monitor of another DPI has another frame.
    const WindowFrame systemFrame = windowFrame(WS_OVERLAPPEDWINDOW, 0, mainWindowMenuBar(), GetDpiForSystem());
    const std::wstring title = widenedVersion();
    // The record rides along as the creation parameter: the procedure makes
    // it the window's user data at the first message it can.
    const HWND mainWindow = CreateWindowExW(0, mainWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, left, top,
                                            engineState.clientWidth + systemFrame.width(),
                                            engineState.clientHeight + systemFrame.height(), nullptr, nullptr,
                                            instance, &window);
    if (mainWindow == nullptr) {
        rethrowWindowProcError(window);
        throw std::runtime_error("Failed create window");
    }
    window.handle = mainWindow;
    const WindowFrame frame = windowFrame(WS_OVERLAPPEDWINDOW, 0, mainWindowMenuBar(), windowDpi(mainWindow));
    if (frame.width() != systemFrame.width() || frame.height() != systemFrame.height()) {
        SetWindowPos(mainWindow, nullptr, 0, 0, engineState.clientWidth + frame.width(),
                     engineState.clientHeight + frame.height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    engineState.window.rendererWindow = mainWindow;
    rethrowWindowProcError(window);
    if (icon != nullptr) {
        SendMessageW(mainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(mainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    if (windowOperations.initMenu != nullptr) windowOperations.initMenu(mainWindow);

    startRenderer(engineState, usableRendererBackend(engineState, selectRendererBackend()));

    ShowWindow(mainWindow, SW_SHOW);
    rethrowWindowProcError(window);
    if (windowOperations.createConsoleOverlay != nullptr) windowOperations.createConsoleOverlay(mainWindow);

    if (startFullscreen) {
        appConfig["display"] = display;
        // A number beyond int matches no monitor, as any unknown one does.
        window.pendingFullscreenDisplay = saturatedInt(display);
        appConfig["fullscreen"] = false;
        toggleFullscreen(window);
    }
    fitShellOverlay();

    installMenuMouseHook(window);
    SetTimer(mainWindow, cursorTimerId, 66, nullptr);

    RAWINPUTDEVICE mouse{};
    mouse.usUsagePage = 1;
    mouse.usUsage = 2;
    mouse.dwFlags = 0;
    mouse.hwndTarget = mainWindow;
    window.rawMouseRegistered = RegisterRawInputDevices(&mouse, 1, sizeof(mouse)) != FALSE;

    if (engineState.raycast.active) setDungeonCursorShown(engineState, false);
    rethrowWindowProcError(window);
}

void destroyMainWindow(MainWindow& window) {
    EngineState& engineState = window.state;
    if (engineState.raycast.active) setDungeonCursorShown(engineState, true);
    shutdownActiveRenderer(engineState);
    if (window.handle != nullptr) {
        const bool wasOpen = IsWindow(window.handle) != FALSE;
        if (wasOpen) DestroyWindow(window.handle);
        window.handle = nullptr;
        engineState.window.rendererWindow = nullptr;
        if (wasOpen) {
            // The run is over: the quit message that destruction posted must
            // not close the next message box of this thread (the fatal-error
            // box of a run that failed).
            MSG msg;
            PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        }
    }
    window.rawMouseRegistered = false;
    window.savedNormalRect.reset();
    window.pendingFullscreenDisplay = 0;
    window.inSizeMove = false;
    window.refreshMonitor = nullptr;
    window.refreshRate = 60;
    window.cursorScale = -1.0f;
    window.lastPointer = POINT{INT_MIN, INT_MIN};
    window.pointerInClient = false;
    window.rawMouseMotion.reset();
}

void toggleFullscreen(MainWindow& window) {
    const HWND mainWindow = window.handle;
    if (mainWindow == nullptr) return;
    EngineState& engineState = window.state;
    const bool entering = !configBool("fullscreen", false);
    if (entering) {
        const int pending = window.pendingFullscreenDisplay;
        window.pendingFullscreenDisplay = 0;
        const std::optional<WindowRect> target = fullscreenTarget(
            engineState.monitors, pending, nearestMonitorRect(mainWindow), configInt("display", 1));
        if (!target) {
            // No monitor is known at all: stay windowed rather than cover nothing.
            appendLog("ENGINE", "full screen unavailable: no monitor found");
            return;
        }
        appConfig["fullscreen"] = true;
        window.savedStyle = GetWindowLongW(mainWindow, GWL_STYLE);
        window.savedNormalRect = normalScreenRect(mainWindow);
        SetWindowLongW(mainWindow, GWL_STYLE, window.savedStyle & ~WS_OVERLAPPEDWINDOW);
        SetWindowPos(mainWindow, HWND_TOP, target->left, target->top, target->width(), target->height(),
                     SWP_FRAMECHANGED);
        ShowWindow(mainWindow, SW_SHOW);
        // The detached bar is destroyed: leaving full screen builds a new one.
        const HMENU bar = GetMenu(mainWindow);
        SetMenu(mainWindow, nullptr);
        if (bar != nullptr) DestroyMenu(bar);
    } else {
        appConfig["fullscreen"] = false;
        SetWindowLongW(mainWindow, GWL_STYLE, window.savedStyle);
        if (window.savedNormalRect) {
            const WindowRect& r = *window.savedNormalRect;
            SetWindowPos(mainWindow, nullptr, r.left, r.top, r.width(), r.height(), SWP_FRAMECHANGED | SWP_NOZORDER);
        } else {
            SetWindowPos(mainWindow, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        }
        ShowWindow(mainWindow, SW_SHOWNORMAL);
        if (windowOperations.initMenu != nullptr) windowOperations.initMenu(mainWindow);
    }
    fitShellOverlay();
}

void fitShellOverlay() {
    if (windowOperations.fitConsoleOverlay != nullptr) windowOperations.fitConsoleOverlay();
}

LRESULT onWindowMoved(MainWindow& record) {
    EngineState& engineState = record.state;
    const HWND window = record.handle;
    if (!engineState.running || window == nullptr) return 0;
    // A minimised window sits far outside every monitor; that position is
    // never stored.
    if (IsIconic(window)) return 0;
    RECT rect;
    if (!GetWindowRect(window, &rect)) return 0;
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return 0;
    if (!isStorableWindowPosition(toWindowRect(rect), toWindowRect(info.rcMonitor))) return 0;
    engineState.windowX = rect.left - info.rcMonitor.left;
    engineState.windowY = rect.top - info.rcMonitor.top;
    if (!configBool("fullscreen", false)) {
        appConfig["x"] = engineState.windowX;
        appConfig["y"] = engineState.windowY;
    }
    for (const MonitorEntry& entry : engineState.monitors) {
        if (monitorRect(entry) == toWindowRect(info.rcMonitor)) appConfig["display"] = entry.number;
    }
    return 0;
}

void keepAspectWhileSizing(HWND window, WPARAM edge, RECT* rect) {
    const WindowFrame frame = windowFrame(window, windowDpi(window));
    WindowRect proposed = toWindowRect(*rect);
    keepAspectWhileSizing(static_cast<int>(edge), proposed, 640 + frame.width(), 320 + frame.height());
    *rect = RECT{proposed.left, proposed.top, proposed.right, proposed.bottom};
}

LRESULT onDpiChanged(MainWindow& record, WPARAM wParam, LPARAM lParam) {
    const HWND window = record.handle;
    // Full screen covers the monitor in pixels whatever its DPI.
    if (configBool("fullscreen", false)) return 0;
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    const WindowRect r = windowRectForDpiChange(toWindowRect(*suggested), windowFrame(window, HIWORD(wParam)));
    SetWindowPos(window, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT onWindowResized(MainWindow& record, WPARAM sizeType) {
    EngineState& engineState = record.state;
    const HWND window = record.handle;
    if (sizeType == SIZE_MINIMIZED || window == nullptr) return 0;
    RECT client;
    if (!GetClientRect(window, &client)) return 0;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    presentScale = presentScaleFor(width, engineState.raycast.active);
    if (!record.inSizeMove) rebuildCursorsForScale(record);
    resizeActiveRenderer(engineState, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (width != engineState.clientWidth || height != engineState.clientHeight) {
        engineState.clientWidth = width;
        engineState.clientHeight = height;
        // A zero-sized client area is never a width to start with next time.
        if (!configBool("fullscreen", false) && width > 0) appConfig["width"] = width;
        presentFrame(engineState, true);
    }
    return 0;
}

void onEnterSizeMove(MainWindow& window) {
    window.inSizeMove = true;
    pauseFor(window.state, pauseSizeMove);
}

void onExitSizeMove(MainWindow& window) {
    window.inSizeMove = false;
    resumeFor(window.state, pauseSizeMove);
    RECT client;
    if (window.handle != nullptr && GetClientRect(window.handle, &client)) {
        presentScale = presentScaleFor(client.right - client.left, window.state.raycast.active);
    }
    // Once at the end of a drag, not on every size message during it.
    rebuildCursorsForScale(window);
}

void reapplyWindowSize(MainWindow& window) {
    if (!window.state.window.rendererReady || window.handle == nullptr) return;
    onWindowResized(window, SIZE_RESTORED);
    window.state.redraw = true;
}

int monitorRefreshRate(MainWindow& window) {
    if (window.handle == nullptr) return 60;
    const HMONITOR monitor = MonitorFromWindow(window.handle, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) return 60;
    int& refreshRate = window.refreshRate;
    if (monitor == window.refreshMonitor) return refreshRate;
    MONITORINFOEXA info{};
    info.cbSize = sizeof(info);
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    window.refreshMonitor = monitor;
    refreshRate = 60;
    if (GetMonitorInfoA(monitor, &info) && EnumDisplaySettingsA(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) &&
        mode.dmDisplayFrequency > 1) {
        refreshRate = static_cast<int>(mode.dmDisplayFrequency);
    }
    return refreshRate;
}

}  // namespace tavrin
