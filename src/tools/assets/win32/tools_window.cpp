// The tools window's frame: creation and teardown, the tab pages, DPI-aware
// fonts, the layout with its splitters, borderless full screen and the
// message pump's keyboard filter. The pages (asset_browser_page.h,
// vdx_info_page.h, cursors_page.h) reach the frame only through ToolsFrame;
// the layout's arithmetic is portable (tools_layout.h). No C++ exception
// leaves the window procedure: a failure goes to the VDX Info status line.

#include "tools/assets/win32/tools_window.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/asset_root.h"
#include "core/win32/guarded_window_proc.h"
#include "core/win32/unique_win_handle.h"
#include "engine/engine_control.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/win32/main_window.h"
#include "tools/assets/tools_layout.h"
#include "tools/assets/win32/asset_browser_page.h"
#include "tools/assets/win32/cursors_page.h"
#include "tools/assets/win32/page_controls.h"
#include "tools/assets/win32/tools_frame.h"
#include "tools/assets/win32/vdx_info_page.h"

namespace tavrin {
namespace {

struct ToolsWindowState {
    HWND window = nullptr;
    HWND tabControl = nullptr;
    ToolsPage currentPage = ToolsPage::AssetBrowser;
    unsigned dpi = 96;
    int fontDpi = 96;
    UniqueFont normalFont;
    UniqueFont boldFont;
    bool fullscreen = false;
    WINDOWPLACEMENT savedPlacement{sizeof(WINDOWPLACEMENT)};
    LONG_PTR savedStyle = 0;
    // The ratios survive closing and reopening the window.
    std::array<ToolsSplitter, 5> splitters = defaultToolsSplitters();
    int draggedSplitter = -1;
};

ToolsWindowState state;

int s(int n) { return scaleForDpi(n, state.dpi); }

// A control of any page by id (the tab control included).
HWND control(int id) {
    if (id == toolsTabControlId) return state.tabControl;
    if (HWND handle = assetBrowserControl(id)) return handle;
    if (HWND handle = vdxInfoControl(id)) return handle;
    return cursorPageControl(id);
}

void showToolsPage(ToolsPage page);

class Frame final : public ToolsFrame {
public:
    HWND window() const override { return state.window; }
    void openInVdxInfo(const std::filesystem::path& archive, const RlEntry& entry) override {
        loadVdxInfoFromArchive(archive, entry);
        // A tab selected by the program sends no selection notification.
        if (state.tabControl != nullptr) {
            SendMessageW(state.tabControl, TCM_SETCURSEL, static_cast<WPARAM>(ToolsPage::VdxInfo), 0);
        }
        showToolsPage(ToolsPage::VdxInfo);
    }
};

Frame frame;

// ---------------------------------------------------------------------------
// Layout, pages, fonts, full screen
// ---------------------------------------------------------------------------

void layoutToolsWindow() {
    if (state.tabControl == nullptr || state.window == nullptr) return;
    RECT client;
    GetClientRect(state.window, &client);
    if (client.right < 1 || client.bottom < 1) return;
    const std::vector<ToolsPlacement> placements =
        tavrin::layoutToolsWindow(client.right, client.bottom, state.dpi, state.splitters);
    HDWP batch = BeginDeferWindowPos(40);
    for (const ToolsPlacement& p : placements) {
        const HWND handle = control(p.id);
        if (handle == nullptr) continue;
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (batch != nullptr) {
            batch = DeferWindowPos(batch, handle, nullptr, p.x, p.y, p.width, p.height, flags);
        } else {
            SetWindowPos(handle, nullptr, p.x, p.y, p.width, p.height, flags);
        }
    }
    if (batch != nullptr) EndDeferWindowPos(batch);
    InvalidateRect(state.window, nullptr, FALSE);
    invalidateVdxInfoPanels(false);
}

void showToolsPage(ToolsPage page) {
    hidePageControls(vdxInfoControls());
    hidePageControls(assetBrowserControls());
    hidePageControls(cursorPageControls());
    if (page == ToolsPage::AssetBrowser) showPageControls(assetBrowserControls());
    if (page == ToolsPage::Cursors) showPageControls(cursorPageControls());
    if (page == ToolsPage::VdxInfo) {
        showPageControls(vdxInfoControls());
        invalidateVdxInfoPanels(true);
    }
    state.currentPage = page;
    layoutToolsWindow();
}

BOOL CALLBACK applyFont(HWND child, LPARAM) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(state.normalFont.get()), TRUE);
    std::array<wchar_t, 64> name{};
    GetClassNameW(child, name.data(), static_cast<int>(name.size()));
    for (const wchar_t* tabbed : {L"Button", L"Edit", L"SysListView32", L"SysTabControl32"}) {
        if (_wcsicmp(name.data(), tabbed) == 0) {
            SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) | WS_TABSTOP);
        }
    }
    return TRUE;
}

void updateToolsFonts() {
    // The old fonts stay alive until every control has the new ones.
    UniqueFont oldNormal = std::move(state.normalFont);
    UniqueFont oldBold = std::move(state.boldFont);
    const bool hadFonts = static_cast<bool>(oldNormal);
    const int oldDpi = hadFonts ? state.fontDpi : 96;
    for (const int id : {toolsDetailsListId, vdxBitmapListId, vdxDeltaListId, vdxAudioListId}) {
        const HWND list = control(id);
        if (list == nullptr) continue;
        const HWND header = ListView_GetHeader(list);
        const int columns = header != nullptr ? Header_GetItemCount(header) : 0;
        for (int c = 0; c < columns; ++c) {
            int width = ListView_GetColumnWidth(list, c);
            if (!hadFonts) width = std::max(width, c == 0 ? 42 : 62);
            ListView_SetColumnWidth(list, c, MulDiv(width, static_cast<int>(state.dpi), oldDpi));
        }
    }
    state.fontDpi = static_cast<int>(state.dpi);
    LOGFONTW font{};
    font.lfHeight = -MulDiv(9, static_cast<int>(state.dpi), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    wcscpy(font.lfFaceName, L"Segoe UI");
    state.normalFont.reset(CreateFontIndirectW(&font));
    font.lfWeight = FW_SEMIBOLD;
    state.boldFont.reset(CreateFontIndirectW(&font));
    EnumChildWindows(state.window, applyFont, 0);
    for (const int id : {vdxBitmapLabelId, vdxPaletteLabelId, vdxDeltaLabelId, vdxAudioLabelId, vdxPreviewLabelId}) {
        if (HWND label = control(id)) {
            SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(state.boldFont.get()), TRUE);
        }
    }
}

void toggleToolsFullscreen(HWND window) {
    if (!state.fullscreen) {
        WINDOWPLACEMENT placement{sizeof(WINDOWPLACEMENT)};
        GetWindowPlacement(window, &placement);
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        MONITORINFO monitor{sizeof(MONITORINFO)};
        const HMONITOR nearest = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (nearest == nullptr || !GetMonitorInfoW(nearest, &monitor)) return;
        state.savedPlacement = placement;
        state.savedStyle = style;
        state.fullscreen = true;
        SetWindowLongPtrW(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(0xCF0000));
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED);
        return;
    }
    state.fullscreen = false;
    SetWindowLongPtrW(window, GWL_STYLE, state.savedStyle);
    // The placement holds workspace coordinates: SetWindowPlacement reads them
    // as such, so a taskbar at the top or left does not shift the window.
    SetWindowPlacement(window, &state.savedPlacement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

void onCreate(HWND window) {
    state.window = window;
    setMenuMode(engineState, true);
    stopWindowTimers(engineState);
    state.tabControl = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                       window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(toolsTabControlId)),
                                       GetModuleHandleW(nullptr), nullptr);
    if (state.tabControl != nullptr) {
        SendMessageW(state.tabControl, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        int index = 0;
        for (const wchar_t* text : {L"Asset Browser", L"VDX Info", L"Cursors"}) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(text);
            SendMessageW(state.tabControl, TCM_INSERTITEMW, static_cast<WPARAM>(index++),
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    createAssetBrowserPage(frame);
    createVdxInfoPage(frame);
    createCursorPage(frame);
    state.dpi = GetDpiForWindow(window);
    if (state.dpi == 0) state.dpi = 96;
    updateToolsFonts();
    layoutToolsWindow();
    showToolsPage(ToolsPage::AssetBrowser);
    // The browser opens on the current game-data folder.
    scanAssetFolderInWindow(getAssetRoot());
}

void onDestroy() {
    destroyVdxInfoPage();
    setMenuMode(engineState, false);
    startCursorTimer(engineState);
    state.window = nullptr;
    state.tabControl = nullptr;
    destroyAssetBrowserPage();
    destroyCursorPage();
    state.normalFont.reset();
    state.boldFont.reset();
    state.fullscreen = false;
    state.draggedSplitter = -1;
}

void onPaint(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    if (state.currentPage == ToolsPage::VdxInfo) {
        for (int i = 0; i < 4; ++i) {
            const ToolsRect grip = splitterGrip(state.splitters[static_cast<std::size_t>(i)], state.dpi);
            RECT rect{grip.left, grip.top, grip.right, grip.bottom};
            FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
        }
    }
    EndPaint(window, &paint);
}

std::optional<int> splitterAt(LPARAM lParam) {
    return hitTestSplitter(state.splitters, static_cast<int>(state.currentPage), static_cast<short>(LOWORD(lParam)),
                           static_cast<short>(HIWORD(lParam)));
}

LRESULT onNotify(HWND window, const NMHDR& header) {
    if (header.idFrom == toolsTabControlId && header.code == TCN_SELCHANGE) {
        const auto page = static_cast<ToolsPage>(SendMessageW(state.tabControl, TCM_GETCURSEL, 0, 0));
        showToolsPage(page);
        if (page == ToolsPage::Cursors) refreshCursorPage();
        return 0;
    }
    if (const std::optional<LRESULT> result = onAssetBrowserNotify(header)) return *result;
    if (const std::optional<LRESULT> result = onVdxInfoNotify(header)) return *result;
    return DefWindowProcW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

void onCommand(int id, int code) {
    if (onAssetBrowserCommand(id, code)) return;
    if (onCursorPageCommand(id)) return;
    onVdxInfoCommand(id);
}

LRESULT toolsMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            onCreate(window);
            return 0;
        case WM_DESTROY:
            onDestroy();
            return 0;
        case WM_CLOSE:
            if (vdxInfoAllowsClose()) DestroyWindow(window);
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) layoutToolsWindow();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = s(760);
            info->ptMinTrackSize.y = s(560);
            return 0;
        }
        case WM_DPICHANGED: {
            state.dpi = HIWORD(wParam);
            updateToolsFonts();
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            layoutToolsWindow();
            return 0;
        }
        case WM_PAINT:
            onPaint(window);
            return 0;
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT cursor;
                GetCursorPos(&cursor);
                ScreenToClient(window, &cursor);
                const auto hit =
                    hitTestSplitter(state.splitters, static_cast<int>(state.currentPage), cursor.x, cursor.y);
                if (hit) {
                    const bool vertical = state.splitters[static_cast<std::size_t>(*hit)].vertical;
                    SetCursor(LoadCursorW(nullptr, vertical ? IDC_SIZEWE : IDC_SIZENS));
                    return TRUE;
                }
            }
            break;
        case WM_LBUTTONDOWN: {
            const auto hit = splitterAt(lParam);
            state.draggedSplitter = hit ? *hit : -1;
            if (hit) SetCapture(window);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (state.draggedSplitter >= 0 && GetCapture() == window) {
                ToolsSplitter& splitter = state.splitters[static_cast<std::size_t>(state.draggedSplitter)];
                splitter.ratio = dragSplitterRatio(splitter, static_cast<short>(LOWORD(lParam)),
                                                   static_cast<short>(HIWORD(lParam)), state.dpi);
                layoutToolsWindow();
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            if (GetCapture() == window) ReleaseCapture();
            state.draggedSplitter = -1;
            return 0;
        case WM_CAPTURECHANGED:
            state.draggedSplitter = -1;
            return 0;
        case WM_LBUTTONDBLCLK: {
            const auto hit = splitterAt(lParam);
            if (!hit) break;
            state.splitters[static_cast<std::size_t>(*hit)].ratio = defaultSplitterRatio(*hit);
            layoutToolsWindow();
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_F11 || (wParam == VK_ESCAPE && state.fullscreen)) {
                if ((lParam & (1 << 30)) == 0) toggleToolsFullscreen(window);
                return 0;
            }
            break;
        case WM_TIMER:
            if (onVdxInfoTimer(wParam)) return 0;
            break;
        case WM_DRAWITEM:
            if (drawVdxInfoItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_NOTIFY:
            return onNotify(window, *reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerToolsClass() {
    WNDCLASSEXW windowClass{sizeof(WNDCLASSEXW)};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = guardedWindowProc<toolsMessage, showVdxInfoError>;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = toolsWindowClassName;
    RegisterClassExW(&windowClass);
}

}  // namespace

HWND toolsWindow() { return state.window; }

void openToolsWindow(HWND parent) {
    if (state.window != nullptr && IsWindow(state.window)) {
        SetForegroundWindow(state.window);
        return;
    }
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    registerToolsClass();
    constexpr int width = 1050;
    constexpr int height = 580;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    RECT parentRect;
    if (parent != nullptr && GetWindowRect(parent, &parentRect)) {
        x = parentRect.left + (parentRect.right - parentRect.left - width) / 2;
        y = parentRect.top + (parentRect.bottom - parentRect.top - height) / 2;
    }
    const HWND window = CreateWindowExW(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, toolsWindowClassName, L"Tools",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height, parent,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        state.window = nullptr;
        return;
    }
    state.window = window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

void destroyToolsWindow() {
    if (state.window != nullptr && IsWindow(state.window)) DestroyWindow(state.window);
    state.window = nullptr;
}

bool toolsPreTranslate(MSG* message) {
    const HWND window = state.window;
    if (window == nullptr || !IsWindow(window) || message == nullptr) return false;
    if (message->hwnd != window && !IsChild(window, message->hwnd)) return false;
    if (message->message == WM_KEYDOWN &&
        (message->wParam == VK_F11 || (message->wParam == VK_ESCAPE && state.fullscreen))) {
        if ((message->lParam & (1 << 30)) == 0) toggleToolsFullscreen(window);
        return true;
    }
    return IsDialogMessageW(window, message) != FALSE;
}

}  // namespace tavrin
