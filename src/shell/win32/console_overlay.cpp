// The overlay paints the log, the prompt and the caret into a 32-bit DIB and
// pushes it with UpdateLayeredWindow: black at half alpha behind opaque text.

#include "shell/win32/console_overlay.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/win32/dib_header.h"
#include "core/win32/unique_win_handle.h"
#include "shell/console_input.h"
#include "shell/console_state.h"

namespace tavrin {
namespace {

HWND ownerWindow = nullptr;
std::atomic<HWND> overlayWindow{nullptr};
HFONT consoleFont = nullptr;

constexpr std::uint32_t backgroundPixel = 0x80000000u;

void postRepaintToOverlay() {
    const HWND overlay = overlayWindow.load(std::memory_order_acquire);
    if (overlay != nullptr) PostMessageW(overlay, consoleRepaintMessage, 0, 0);
}

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() {
        if (dc != nullptr) ReleaseDC(nullptr, dc);
    }
};

void paintConsole() {
    ConsoleState& state = consoleState();
    const HWND overlay = overlayWindow.load();
    if (overlay == nullptr || ownerWindow == nullptr || !state.visible) return;
    RECT client;
    if (!GetClientRect(ownerWindow, &client)) return;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;

    ScreenDc screen;
    if (screen.dc == nullptr) return;
    const UniqueMemoryDc memoryDc(CreateCompatibleDC(screen.dc));
    if (!memoryDc) return;
    const HDC memory = memoryDc.get();
    const BITMAPINFO info = topDownDibInfo(width, height, 32);
    void* bits = nullptr;
    // Declared before what selects it: it is deleted after being selected out.
    const UniqueBitmap dib(CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || bits == nullptr) return;
    const SelectedObject selectedBitmap(memory, dib.get());
    const SelectedObject selectedFont(memory, consoleFont);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::fill(pixels, pixels + count, backgroundPixel);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(255, 255, 255));

    TEXTMETRICW metrics{};
    GetTextMetricsW(memory, &metrics);
    const int charWidth = std::max<int>(metrics.tmAveCharWidth, 1);
    const int lineHeight = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
    const ConsoleLayout layout = consoleLayout(width, height, charWidth, lineHeight);

    const std::vector<std::u16string> lines = wrapConsoleLines(logSnapshot(), layout.columns);
    const ConsoleVisibleRange range = consoleVisibleRange(lines.size(), layout.rows, state.scrollOffset);
    for (std::size_t i = range.first; i < range.end; ++i) {
        const std::u16string& line = lines[i];
        TextOutW(memory, consoleMargin, consoleMargin + static_cast<int>(i - range.first) * lineHeight,
                 reinterpret_cast<const wchar_t*>(line.c_str()), static_cast<int>(line.size()));
    }
    const std::u16string prompt = u"] " + state.inputLine;
    TextOutW(memory, consoleMargin, layout.promptY, reinterpret_cast<const wchar_t*>(prompt.c_str()),
             static_cast<int>(prompt.size()));
    if (state.caretOn) {
        RECT caret;
        caret.left = consoleCaretX(prompt.size(), charWidth, width);
        caret.top = layout.promptY;
        caret.right = caret.left + charWidth;
        caret.bottom = caret.top + metrics.tmHeight;
        FillRect(memory, &caret, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    GdiFlush();
    // GDI leaves alpha at zero where it draws: drawn colour becomes opaque,
    // everything else the half-transparent black again.
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = (pixels[i] & 0x00FFFFFFu) != 0 ? (pixels[i] | 0xFF000000u) : backgroundPixel;
    }

    POINT origin{0, 0};
    ClientToScreen(ownerWindow, &origin);
    SIZE size{width, height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(overlay, screen.dc, &origin, &size, memory, &source, 0, &blend, ULW_ALPHA);
}

LRESULT CALLBACK consoleWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_TIMER:
            if (wParam == consoleCaretTimerId && consoleState().visible) {
                consoleState().caretOn = !consoleState().caretOn;
                paintConsole();
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case consoleRepaintMessage:
            consoleState().repaintPending.store(false, std::memory_order_release);
            paintConsole();
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void showOverlay(bool visible) {
    const HWND overlay = overlayWindow.load();
    if (overlay == nullptr) return;
    if (visible) {
        fitConsoleOverlay();
        ShowWindow(overlay, SW_SHOWNOACTIVATE);
        SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        requestConsoleRepaint();
    } else {
        ShowWindow(overlay, SW_HIDE);
    }
}

}  // namespace

void createConsoleOverlay(HWND mainWindow) {
    ownerWindow = mainWindow;
    consoleFont = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = consoleWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = consoleOverlayClassName;
    RegisterClassExW(&windowClass);
    const HWND overlay =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, consoleOverlayClassName,
                        L"", WS_POPUP, 0, 0, 1, 1, mainWindow, nullptr, instance, nullptr);
    if (overlay == nullptr) {
        ownerWindow = nullptr;
        throw std::runtime_error("Failed to create the in-game console overlay");
    }
    overlayWindow.store(overlay, std::memory_order_release);
    consoleState().postRepaint.store(postRepaintToOverlay, std::memory_order_release);
    setConsoleShowHook(showOverlay);
    SetTimer(overlay, consoleCaretTimerId, 500, nullptr);
    appendLog("ENGINE", "tavrin console initialized; press ~ to toggle; type HELP for commands");
}

void destroyConsoleOverlay() {
    const HWND overlay = overlayWindow.load();
    setConsoleShowHook(nullptr);
    consoleState().postRepaint.store(nullptr, std::memory_order_release);
    overlayWindow.store(nullptr, std::memory_order_release);
    if (overlay != nullptr) {
        KillTimer(overlay, consoleCaretTimerId);
        DestroyWindow(overlay);
    }
    ownerWindow = nullptr;
}

void fitConsoleOverlay() {
    const HWND overlay = overlayWindow.load();
    if (overlay == nullptr || ownerWindow == nullptr) return;
    RECT client;
    if (!GetClientRect(ownerWindow, &client)) return;
    POINT origin{0, 0};
    ClientToScreen(ownerWindow, &origin);
    UINT flags = SWP_NOACTIVATE;
    if (consoleState().visible) flags |= SWP_SHOWWINDOW;
    SetWindowPos(overlay, HWND_TOP, origin.x, origin.y, client.right - client.left, client.bottom - client.top, flags);
    requestConsoleRepaint();
}

}  // namespace tavrin
