#include "tools/script/win32/qsx_editor.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/pcm_player.h"
#include "core/asset_root.h"
#include "core/utf8_path.h"
#include "core/win32/dib_header.h"
#include "core/win32/guarded_window_proc.h"
#include "core/win32/unique_win_handle.h"
#include "core/win32/wide_text.h"
#include "tools/script/qsx_editor_model.h"
#include "tools/script/qsx_listing.h"
#include "tools/script/qsx_preview.h"
#include "tools/script/qsx_preview_geometry.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr int scriptListId = 5100;
constexpr int textPaneId = 5101;
constexpr int loopListId = 5102;
constexpr int sceneListId = 5103;
constexpr int reloadId = 5104;
constexpr int decompileId = 5105;
constexpr int assembleId = 5106;
constexpr int previousId = 5107;
constexpr int playId = 5108;
constexpr int stopId = 5109;
constexpr int nextId = 5110;
constexpr int statusBarId = 5111;
constexpr int decompileMenuId = 5112;

constexpr UINT_PTR qsxPreviewTimer = 0x515358;  // 'QSX'
constexpr UINT previewTimerMs = 67;

struct QsxEditorState {
    HWND window = nullptr;
    HWND scriptList = nullptr;
    HWND textPane = nullptr;
    HWND loopList = nullptr;
    HWND sceneList = nullptr;
    HWND preview = nullptr;
    HWND playButton = nullptr;
    HWND statusBar = nullptr;
    UniqueFont font;
    std::vector<fs::path> scriptFiles;
    QsxPreviewState model;  // what the lists and the preview show
};

QsxEditorState state;

void setEditorStatus(const std::string& text) {
    if (state.statusBar != nullptr) SetWindowTextW(state.statusBar, widen(text).c_str());
}

// What the preview's transport does to the window, the timer and the sound.
class WindowPreviewHost final : public QsxPreviewHost {
public:
    void startTimer() override {
        if (state.window != nullptr) SetTimer(state.window, qsxPreviewTimer, previewTimerMs, nullptr);
    }
    void killTimer() override {
        if (state.window != nullptr) KillTimer(state.window, qsxPreviewTimer);
    }
    void playPcmCopy(std::span<const std::uint8_t> samples) override { tavrin::playPcmCopy(samples); }
    void pausePcm() override { tavrin::pausePcm(); }
    void resumePcm() override { tavrin::resumePcm(); }
    void stopPcm() override { tavrin::stopPcm(); }
    void setPlayButtonText(std::string_view text) override {
        if (state.playButton != nullptr) SetWindowTextW(state.playButton, widen(text).c_str());
    }
    void repaint(bool erase) override {
        if (state.preview != nullptr) InvalidateRect(state.preview, nullptr, erase ? TRUE : FALSE);
    }
};

WindowPreviewHost previewHost;

HWND createChild(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void place(int id, const QsxControlRect& r) {
    if (const HWND control = GetDlgItem(state.window, id)) MoveWindow(control, r.x, r.y, r.width, r.height, TRUE);
}

void layoutQsxEditor() {
    RECT client{};
    GetClientRect(state.window, &client);
    const QsxEditorLayout l = qsxEditorLayout(client.right - client.left, client.bottom - client.top);
    place(scriptListId, l.scriptList);
    place(reloadId, l.reload);
    place(decompileId, l.decompile);
    place(assembleId, l.assemble);
    place(loopListId, l.loopList);
    place(sceneListId, l.sceneList);
    place(textPaneId, l.textPane);
    if (state.preview != nullptr) {
        MoveWindow(state.preview, l.preview.x, l.preview.y, l.preview.width, l.preview.height, TRUE);
    }
    place(previousId, l.previous);
    place(playId, l.play);
    place(stopId, l.stop);
    place(nextId, l.next);
    place(statusBarId, l.statusBar);
}

void setPaneText(const std::string& text) { SetWindowTextW(state.textPane, widen(text).c_str()); }

void addComboItem(HWND combo, const std::string& text) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
}

std::string scriptName() { return state.model.analysis ? pathToUtf8(state.model.analysis->path.filename()) : ""; }

void showPreviewStatus(const std::optional<std::string>& status) {
    if (status) setEditorStatus(*status);
}

void fillSceneCandidates() {
    SendMessageW(state.sceneList, CB_RESETCONTENT, 0, 0);
    QsxPreviewState& p = state.model;
    if (!p.analysis || p.selectedLoop >= p.analysis->inputLoops.size()) return;
    const QsxSceneList list = qsxSceneCandidates(p.analysis->inputLoops[p.selectedLoop], p.names);
    for (const std::string& item : list.items) addComboItem(state.sceneList, item);
    SendMessageW(state.sceneList, CB_SETCURSEL, list.selected, 0);
    p.selectedCandidate = list.selected;
}

void fillInputLoopList() {
    SendMessageW(state.loopList, CB_RESETCONTENT, 0, 0);
    SendMessageW(state.sceneList, CB_RESETCONTENT, 0, 0);
    QsxPreviewState& p = state.model;
    if (!p.analysis) return;
    for (std::size_t i = 0; i < p.analysis->inputLoops.size(); ++i) {
        addComboItem(state.loopList, qsxInputLoopItem(i, p.analysis->inputLoops[i], p.names));
    }
    if (p.analysis->inputLoops.empty()) return;
    p.selectedLoop = 0;
    SendMessageW(state.loopList, CB_SETCURSEL, 0, 0);
    fillSceneCandidates();
    showPreviewStatus(loadScenePreview(p, previewHost));
}

void decodeSelectedQsx() {
    const LRESULT selection = SendMessageW(state.scriptList, LB_GETCURSEL, 0, 0);
    if (selection == LB_ERR || static_cast<std::size_t>(selection) >= state.scriptFiles.size()) return;
    QsxPreviewState& p = state.model;
    stopPreviewPlayback(p, previewHost, true);
    const fs::path& path = state.scriptFiles[static_cast<std::size_t>(selection)];
    try {
        p.analysis = analyseQsxScript(path, p.names, 0);
        setPaneText(writeQsxListing(*p.analysis));
        fillInputLoopList();
        if (p.analysis->inputLoops.empty()) setEditorStatus(qsxNoLoopsStatus(path, p.analysis->instructions.size()));
    } catch (const std::exception& error) {
        p.analysis.reset();
        p.video.reset();
        setPaneText(std::string("; Decode failed: ") + error.what());
        SendMessageW(state.loopList, CB_RESETCONTENT, 0, 0);
        setEditorStatus(error.what());
    }
    InvalidateRect(state.preview, nullptr, TRUE);
}

void refreshQsxFileList() {
    state.scriptFiles.clear();
    SendMessageW(state.scriptList, LB_RESETCONTENT, 0, 0);
    const fs::path root = getAssetRoot();
    QsxFileList list = listQsxFiles(root);
    state.scriptFiles = std::move(list.files);
    for (const fs::path& file : state.scriptFiles) {
        SendMessageW(state.scriptList, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(widen(pathToUtf8(file.filename())).c_str()));
    }
    if (state.scriptFiles.empty()) {
        setEditorStatus(qsxNoFilesStatus(root));
        return;
    }
    SendMessageW(state.scriptList, LB_SETCURSEL, list.selected, 0);
    decodeSelectedQsx();
}

// Builds the name index; a failure (ambiguous index file names) leaves it
// empty and is returned for the status line.
std::optional<std::string> rebuildNameIndex() {
    QsxNameIndexLoad load = loadQsxNameIndex(getAssetRoot());
    state.model.names = std::move(load.names);
    return load.error;
}

void reloadScripts() {
    const std::optional<std::string> failure = rebuildNameIndex();
    refreshQsxFileList();
    if (failure) setEditorStatus(*failure);
}

std::optional<fs::path> showSaveDialog(const wchar_t* title, const std::string& defaultName, const wchar_t* filter,
                                       const wchar_t* defaultExtension) {
    std::array<wchar_t, 260> buffer{};
    const std::wstring name = widen(defaultName);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = state.window;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = defaultExtension;
    // The game finds its data and its settings through the working folder,
    // which the dialog must leave where it was.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return fs::path(std::wstring(buffer.data()));
}

void errorBox(const std::string& text, const wchar_t* caption) {
    MessageBoxW(state.window, widen(text).c_str(), caption, MB_OK | MB_ICONERROR);
}

void decompileQsxAs() {
    if (!state.model.analysis) return;
    try {
        const std::optional<fs::path> path =
            showSaveDialog(L"Decompile QSX As", scriptName() + ".asm",
                           L"QSX assembly (*.qsx.asm)\0*.qsx.asm\0All files\0*.*\0", L"asm");
        if (!path) return;
        writeQsxListingFile(*state.model.analysis, *path);
        setEditorStatus("Decompiled to " + pathToUtf8(*path));
    } catch (const std::exception& error) {
        errorBox(error.what(), L"QSX decompile failed");
    }
}

std::string paneText() {
    const int length = GetWindowTextLengthW(state.textPane);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(state.textPane, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return narrow(text);
}

void assembleQsxAs() {
    try {
        const std::vector<std::uint8_t> bytes = assembleQsxListing(paneText());
        const std::string defaultName = state.model.analysis ? scriptName() : std::string("SCRIPT.QSX");
        const std::optional<fs::path> path = showSaveDialog(
            L"Assemble QSX As", defaultName, L"Quassix scripts (*.qsx)\0*.qsx\0All files\0*.*\0", L"qsx");
        if (!path) return;
        writeQsxScriptFile(bytes, *path);
        setEditorStatus(fmt::format("Assembled {} bytes to {}", bytes.size(), pathToUtf8(*path)));
    } catch (const std::exception& error) {
        errorBox(error.what(), L"QSX assembly failed");
    }
}

LRESULT onContextMenu(HWND window, WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) != state.scriptList) return DefWindowProcW(window, WM_CONTEXTMENU, wParam, lParam);
    POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const bool fromKeyboard = screen.x == -1 && screen.y == -1;
    if (fromKeyboard) {
        // The keyboard's menu acts on the current selection; it only needs a
        // place to appear.
        RECT list{};
        GetWindowRect(state.scriptList, &list);
        screen = POINT{list.left + 12, list.top + 12};
    } else {
        POINT local = screen;
        ScreenToClient(state.scriptList, &local);
        const LRESULT hit = SendMessageW(state.scriptList, LB_ITEMFROMPOINT, 0, MAKELPARAM(local.x, local.y));
        if (HIWORD(hit) == 0) {
            SendMessageW(state.scriptList, LB_SETCURSEL, LOWORD(hit), 0);
            decodeSelectedQsx();
        }
    }
    if (const HMENU menu = CreatePopupMenu()) {
        AppendMenuW(menu, MF_STRING, decompileMenuId, L"Decompile...");
        TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, window, nullptr);
        DestroyMenu(menu);
    }
    return 0;
}

void onCreate(HWND window) {
    state.window = window;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    state.scriptList = createChild(window, WS_EX_CLIENTEDGE, L"ListBox", L"",
                                   WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, scriptListId);
    state.textPane = createChild(window, WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN |
                                     WS_VSCROLL | WS_HSCROLL,
                                 textPaneId);
    // Listings of real scripts run far past the edit control's default limit
    // of about 32 K characters, beyond which it refuses typing.
    SendMessageW(state.textPane, EM_SETLIMITTEXT, 0, 0);
    state.loopList = createChild(window, 0, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL, loopListId);
    state.sceneList = createChild(window, 0, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL, sceneListId);
    state.preview = CreateWindowExW(WS_EX_CLIENTEDGE, qsxPreviewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                    window, nullptr, instance, nullptr);
    createChild(window, 0, L"BUTTON", L"Reload", BS_PUSHBUTTON, reloadId);
    createChild(window, 0, L"BUTTON", L"Decompile...", BS_PUSHBUTTON, decompileId);
    createChild(window, 0, L"BUTTON", L"Assemble As...", BS_PUSHBUTTON, assembleId);
    createChild(window, 0, L"BUTTON", L"Previous", BS_PUSHBUTTON, previousId);
    state.playButton = createChild(window, 0, L"BUTTON", L"Play", BS_PUSHBUTTON, playId);
    createChild(window, 0, L"BUTTON", L"Stop", BS_PUSHBUTTON, stopId);
    createChild(window, 0, L"BUTTON", L"Next", BS_PUSHBUTTON, nextId);
    state.statusBar = createChild(window, 0, STATUSCLASSNAMEW, L"", 0, statusBarId);

    state.font.reset(CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas"));
    SendMessageW(state.textPane, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), TRUE);
    SendMessageW(state.scriptList, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), TRUE);

    reloadScripts();
    layoutQsxEditor();
}

void onDestroy() {
    stopPreviewPlayback(state.model, previewHost, false);
    state.font.reset();
    state.window = state.scriptList = state.textPane = state.loopList = state.sceneList = nullptr;
    state.preview = state.playButton = state.statusBar = nullptr;
    state.model.analysis.reset();
    state.model.video.reset();
}

void onCommand(int id, int code) {
    QsxPreviewState& p = state.model;
    switch (id) {
        case scriptListId:
            if (code == LBN_SELCHANGE) decodeSelectedQsx();
            return;
        case loopListId:
            if (code == CBN_SELCHANGE) {
                const LRESULT row = SendMessageW(state.loopList, CB_GETCURSEL, 0, 0);
                if (row == CB_ERR) return;
                p.selectedLoop = static_cast<std::size_t>(row);
                fillSceneCandidates();
                showPreviewStatus(loadScenePreview(p, previewHost));
            }
            return;
        case sceneListId:
            if (code == CBN_SELCHANGE) {
                const LRESULT row = SendMessageW(state.sceneList, CB_GETCURSEL, 0, 0);
                if (row == CB_ERR) return;
                p.selectedCandidate = static_cast<std::size_t>(row);
                showPreviewStatus(loadScenePreview(p, previewHost));
            }
            return;
        case reloadId:
            reloadScripts();
            return;
        case decompileId:
        case decompileMenuId:
            decompileQsxAs();
            return;
        case assembleId:
            assembleQsxAs();
            return;
        case previousId:
            previewPrevious(p, previewHost);
            return;
        case playId:
            previewPlayPause(p, previewHost);
            return;
        case stopId:
            stopPreviewPlayback(p, previewHost, true);
            return;
        case nextId:
            previewNext(p, previewHost);
            return;
        default:
            return;
    }
}

bool isEditorCommand(int id) { return id >= scriptListId && id <= decompileMenuId && id != statusBarId; }

LRESULT editorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            onCreate(window);
            return 0;
        case WM_SIZE:
            if (state.window == window) layoutQsxEditor();
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            onDestroy();
            return 0;
        case WM_CONTEXTMENU:
            return onContextMenu(window, wParam, lParam);
        case WM_COMMAND:
            if (!isEditorCommand(LOWORD(wParam))) break;
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == qsxPreviewTimer && previewTick(state.model, previewHost)) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The frame as a top-down 24-bit DIB: BGR order, rows padded to 4 bytes.
std::vector<std::uint8_t> frameToDib(const std::vector<std::uint8_t>& rgb, int width, int height) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> dib(stride * static_cast<std::size_t>(height), 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const std::size_t from = static_cast<std::size_t>(y) * rowBytes;
        if (from + rowBytes > rgb.size()) break;
        std::uint8_t* out = dib.data() + static_cast<std::size_t>(y) * stride;
        for (std::size_t x = 0; x + 2 < rowBytes; x += 3) {
            out[x] = rgb[from + x + 2];
            out[x + 1] = rgb[from + x + 1];
            out[x + 2] = rgb[from + x];
        }
    }
    return dib;
}

void drawFrame(HDC dc, const QsxPaneRect& fitted) {
    const QsxPreviewState& p = state.model;
    if (!p.video || p.frame >= p.video->rgbFrames.size()) return;
    const auto& frame = p.video->rgbFrames[p.frame];
    if (!frame || frame->empty() || p.video->width <= 0 || p.video->height <= 0) return;
    const int width = p.video->width;
    const int height = p.video->height;
    const std::vector<std::uint8_t> dib = frameToDib(*frame, width, height);
    const BITMAPINFO info = topDownDibInfo(width, height, 24);
    const QsxGameRows rows = videoGameRows(height);
    const QsxPaneRect to = gameToClient(fitted, 0, rows.top, 640, rows.bottom);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, 0, 0, width, height, dib.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void drawText(HDC dc, int x, int y, const std::string& text) {
    const std::wstring wide = widen(text);
    TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

void drawHotspots(HDC dc, const QsxPaneRect& fitted) {
    const QsxPreviewState& p = state.model;
    if (!p.analysis || p.selectedLoop >= p.analysis->inputLoops.size()) return;
    // Declared before what selects them: deleted once selected out again.
    const UniquePen pen(CreatePen(PS_SOLID, 2, RGB(255, 64, 64)));
    const UniqueBrush hatch(CreateHatchBrush(HS_DIAGCROSS, RGB(190, 32, 48)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const SelectedObject selectedPen(dc, pen.get());
    const SelectedObject selectedBrush(dc, hatch.get());
    for (const QsxHotspot& hotspot : p.analysis->inputLoops[p.selectedLoop].hotspots) {
        const QsxPaneRect r = hotspotPaneRect(fitted, hotspot);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        drawText(dc, r.left + 4, r.top + 3, qsxHotspotLabel(hotspot));
    }
}

void paintQsxPreview(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const QsxPaneRect fitted = fitGameRect(client.right - client.left, client.bottom - client.top);
    const RECT frame{fitted.left, fitted.top, fitted.right, fitted.bottom};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    drawFrame(dc, fitted);
    drawHotspots(dc, fitted);
    const QsxPreviewState& p = state.model;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(220, 220, 220));
    drawText(dc, fitted.left + 8, fitted.bottom - 22,
             qsxPreviewCaption(p.video ? p.video->name : std::string(), p.frame, p.frameCount(), p.video.has_value()));
}

LRESULT CALLBACK qsxPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    try {
        paintQsxPreview(window, dc);
    } catch (const std::exception& error) {
        setEditorStatus(error.what());
    } catch (...) {
        setEditorStatus("Unexpected error in the QSX editor");
    }
    EndPaint(window, &paint);
    return 0;
}

void registerQsxEditorClasses() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW preview{};
    preview.cbSize = sizeof(preview);
    preview.style = CS_HREDRAW | CS_VREDRAW;
    preview.lpfnWndProc = qsxPreviewWndProc;
    preview.hInstance = instance;
    preview.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    preview.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    preview.lpszClassName = qsxPreviewClassName;
    RegisterClassExW(&preview);

    WNDCLASSEXW editor{};
    editor.cbSize = sizeof(editor);
    editor.style = CS_HREDRAW | CS_VREDRAW;
    editor.lpfnWndProc = guardedWindowProc<editorMessage, setEditorStatus>;
    editor.hInstance = instance;
    editor.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    editor.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    editor.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    editor.lpszClassName = qsxEditorClassName;
    RegisterClassExW(&editor);
}

}  // namespace

HWND qsxEditorWindow() { return state.window; }

void openQsxEditor(HWND owner) {
    if (state.window != nullptr && IsWindow(state.window)) {
        ShowWindow(state.window, SW_RESTORE);
        SetForegroundWindow(state.window);
        return;
    }
    registerQsxEditorClasses();
    const HWND window =
        CreateWindowExW(WS_EX_APPWINDOW, qsxEditorClassName, L"tavrin \u2014 QSX Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        CW_USEDEFAULT, CW_USEDEFAULT, 1550, 920, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        state.window = nullptr;
        MessageBoxW(owner, L"Could not create the QSX Editor window.", L"QSX Editor", MB_OK | MB_ICONERROR);
    }
}

void destroyQsxEditor() {
    if (state.window != nullptr && IsWindow(state.window)) DestroyWindow(state.window);
    state.window = nullptr;
}

}  // namespace tavrin
