// The tools window's VDX Info page: its controls and panels, loading a video
// from a file or an archive entry, the chunk lists and their sort, playback,
// the brush and export. The decisions live in the portable model
// (vdx_inspection.h, vdx_info_text.h); this file shows them.

#include "tools/assets/win32/vdx_info_page.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/pcm_format.h"
#include "audio/pcm_player.h"
#include "core/utf8_path.h"
#include "core/win32/dib_header.h"
#include "core/win32/guarded_window_proc.h"
#include "core/win32/unique_win_handle.h"
#include "core/win32/wide_text.h"
#include "engine/vdx_playback.h"
#include "tools/assets/tools_layout.h"
#include "tools/assets/vdx_info_text.h"
#include "tools/assets/vdx_inspection.h"
#include "tools/assets/win32/file_dialogs.h"
#include "tools/assets/win32/page_controls.h"

namespace tavrin {
namespace {

constexpr UINT_PTR playbackTimerId = 0x564458;  // 'VDX'
constexpr UINT_PTR autosaveTimerId = 0x4D41534B;  // 'MASK'
constexpr UINT playbackTimerMs = 10;
constexpr UINT autosaveTimerMs = 1000;
constexpr wchar_t paletteClassName[] = L"VDXPaletteClass";
constexpr wchar_t bitmapClassName[] = L"VDXBitmapClass";

// The page's state lives for the whole process: closing the window lets go
// of the video, while the view settings and the sort stay for the next one.
struct VdxInfoState {
    HWND window = nullptr;  // the tools window, null while it is closed
    // The page's controls by id.
    std::map<int, HWND> vdxControls;
    // The chunk-list sort, one for all three lists.
    int sortColumn = -1;
    bool sortAscending = true;
    HWND sortedList = nullptr;

    VdxInspection page;
    VdxPalette paletteRgb{};
    bool paletteValid = false;
    std::string currentArchivePath;
};

VdxInfoState state;

HWND control(int id) {
    const auto found = state.vdxControls.find(id);
    return found == state.vdxControls.end() ? nullptr : found->second;
}

void setText(int id, const std::string& text) { setControlText(control(id), text); }

void setStatus(const std::string& text) { setText(vdxStatusLineId, text); }

void invalidatePanels() {
    if (HWND panel = control(vdxPalettePanelId)) InvalidateRect(panel, nullptr, FALSE);
    if (HWND panel = control(vdxFramePanelId)) InvalidateRect(panel, nullptr, FALSE);
}

// ---------------------------------------------------------------------------
// The page: frames, playback, autosave
// ---------------------------------------------------------------------------

void showCurrentFrame() {
    if (!composeDisplayFrame(state.page)) return;
    if (HWND panel = control(vdxFramePanelId)) InvalidateRect(panel, nullptr, FALSE);
    setText(vdxFrameLabelId, frameLabel(state.page));
}

void stopFramePlayback(bool rewind) {
    state.page.framePlaying = false;
    if (state.window != nullptr) KillTimer(state.window, playbackTimerId);
    stopPcm();
    setText(vdxPlayId, "Play");
    if (rewind && state.page.frameCount() > 0) {
        state.page.currentFrame = 0;
        showCurrentFrame();
    }
}

bool runAutosave() {
    const AutosaveOutcome outcome = autosaveMasks(state.page);
    if (outcome.status) setStatus(*outcome.status);
    if (outcome.errorBox) {
        MessageBoxW(state.window, widen(*outcome.errorBox).c_str(), L"Mask autosave failed", MB_OK | MB_ICONERROR);
    }
    return outcome.ok;
}

void playOrPause() {
    VdxInspection& page = state.page;
    const std::uint64_t frames = page.frameCount();
    if (frames == 0) return;
    if (page.framePlaying) {
        page.framePlaying = false;
        KillTimer(state.window, playbackTimerId);
        pausePcm();
        setText(vdxPlayId, "Play");
        return;
    }
    if (page.currentFrame + 1 >= frames) page.currentFrame = 0;
    page.framePlaying = true;
    stopPcm();
    const double rate = vdxPlaybackRate(page.paintVideo, 0);
    const std::vector<std::uint8_t>& pcm = page.paintVideo.pcm;
    const std::uint64_t start = playbackAudioStart(page.currentFrame, rate, pcm.size());
    if (start < pcm.size()) {
        auto clip = std::make_shared<const std::vector<std::uint8_t>>(pcm.begin() + static_cast<std::ptrdiff_t>(start),
                                                                      pcm.end());
        playPcmWithFormat(clip, PcmFormat{22050, 1, 8});
    }
    showCurrentFrame();
    page.playStartFrame = page.currentFrame;
    page.playStartTick = GetTickCount64();
    SetTimer(state.window, playbackTimerId, playbackTimerMs, nullptr);
    setText(vdxPlayId, "Pause");
}

void playbackTick() {
    VdxInspection& page = state.page;
    const std::uint64_t frames = page.frameCount();
    if (!page.framePlaying || frames == 0) return;
    const double rate = vdxPlaybackRate(page.paintVideo, 0);
    const std::uint64_t frame = playbackFrame(page.playStartFrame, GetTickCount64() - page.playStartTick, rate);
    if (frame < frames) {
        if (frame != page.currentFrame) {
            page.currentFrame = frame;
            showCurrentFrame();
        }
        return;
    }
    page.currentFrame = frames - 1;
    stopFramePlayback(false);
    showCurrentFrame();
}

void stepFrame(bool forward) {
    stopFramePlayback(false);
    VdxInspection& page = state.page;
    const std::uint64_t frames = page.frameCount();
    if (frames == 0) return;
    if (forward) {
        page.currentFrame = (page.currentFrame + 1) % frames;
    } else {
        page.currentFrame = page.currentFrame == 0 ? frames - 1 : page.currentFrame - 1;
    }
    showCurrentFrame();
}

// ---------------------------------------------------------------------------
// The page: loading
// ---------------------------------------------------------------------------

void clearVdxInfo() {
    for (const int id : {vdxBitmapListId, vdxDeltaListId, vdxAudioListId}) {
        if (HWND list = control(id)) ListView_DeleteAllItems(list);
    }
    for (const int id : {vdxHeaderLineId, vdxDimensionsLineId, vdxAudioLineId, vdxStatusLineId}) setText(id, "");
    state.paletteValid = false;
    state.page.displayRgb.clear();
    state.page.displayWidth = 0;
    state.page.displayHeight = 0;
}

void appendRow(HWND list, const VdxChunkRow& row) {
    if (list == nullptr) return;
    const std::wstring first = widen(row.columns[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = const_cast<wchar_t*>(first.c_str());
    item.lParam = static_cast<LPARAM>(row.chunkIndex);
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) return;
    for (std::size_t column = 1; column < row.columns.size(); ++column) {
        const std::wstring text = widen(row.columns[column]);
        LVITEMW sub{};
        sub.iSubItem = static_cast<int>(column);
        sub.pszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
}

void showVdxInfo(const std::string& name, std::vector<std::uint8_t> bytes, bool fromArchive) {
    VdxInspection& page = state.page;
    stopFramePlayback(false);
    page.inspectedVideo = parseVdxFromVector(name, std::move(bytes));
    const std::optional<std::string> projectError = prepareMaskPainting(page, name);
    if (projectError) {
        MessageBoxW(state.window, widen(*projectError).c_str(), L"Cannot load mask project; painting disabled",
                    MB_OK | MB_ICONERROR);
    }
    SetTimer(state.window, autosaveTimerId, autosaveTimerMs, nullptr);
    showCurrentFrame();

    setText(vdxHeaderLineId, vdxHeaderLine(page.inspectedVideo));
    const VdxChunkListing listing = listVdxChunks(page.inspectedVideo);
    for (const VdxChunkRow& row : listing.rows) {
        const int id = row.list == VdxChunkList::Bitmap     ? vdxBitmapListId
                       : row.list == VdxChunkList::DeltaDup ? vdxDeltaListId
                                                            : vdxAudioListId;
        appendRow(control(id), row);
    }
    if (listing.geometry.set) {
        setText(vdxDimensionsLineId, vdxDimensionsLine(listing.geometry));
        state.paletteRgb = listing.geometry.palette;
        state.paletteValid = true;
        invalidatePanels();
    }
    if (listing.audioRows > 0) setText(vdxAudioLineId, vdxAudioLine(listing.audioBytes));
    setStatus(vdxLoadedStatus(page.inspectedVideo.chunks.size(), fromArchive, listing));
    showCurrentFrame();
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file.");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw std::runtime_error("Cannot determine file size.");
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("Cannot read file.");
    return bytes;
}

void loadVdxInfoFromFile(const std::string& path) {
    if (!runAutosave()) return;
    clearVdxInfo();
    try {
        showVdxInfo(path, readWholeFile(path), false);
    } catch (const std::exception& error) {
        setStatus(std::string("Error: ") + error.what());
    }
}

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------

void exportFramePngs(HWND owner, bool dumpAll) {
    VdxInspection& page = state.page;
    if (page.frameCount() == 0) return;
    stopFramePlayback(false);
    try {
        if (!dumpAll) {
            using namespace std::string_literals;
            const std::filesystem::path path =
                chooseFileToSave(owner, L"PNG files\0*.png\0"s, L"", widen(framePngName(page.currentFrame)), L"png");
            if (path.empty()) return;
            exportFramePng(page, path, page.currentFrame);
            setStatus("Frame saved.");
            return;
        }
        const std::filesystem::path parent = browseForFolder(owner);
        if (parent.empty()) return;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        const std::filesystem::path folder =
            dumpFramePngs(page, parent, [](std::uint64_t done, std::uint64_t total) {
                setStatus(fmt::format("Exporting PNGs: {} / {}", done, total));
                if (HWND status = control(vdxStatusLineId)) UpdateWindow(status);
            });
        setStatus("PNG sequence saved to " + pathToUtf8(folder));
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    } catch (const std::exception& error) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        setStatus("PNG export failed; any completed frames remain in the destination.");
        MessageBoxW(state.window, widen(error.what()).c_str(), L"PNG export failed", MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------------------
// Popup menus: background and brush size
// ---------------------------------------------------------------------------

const std::array<const char*, 4> backgroundNames = {"Transparent", "Magenta (#FF00FF)", "Blue (#0000FF)",
                                                    "Green (#00FF00)"};
const std::array<COLORREF, 4> backgroundColours = {RGB(240, 240, 240), RGB(255, 0, 255), RGB(0, 0, 255),
                                                   RGB(0, 255, 0)};

int popupAtButton(HWND button, const std::vector<std::pair<int, std::string>>& entries, int checked) {
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) return 0;
    for (const auto& [id, text] : entries) {
        AppendMenuW(menu.get(), MF_STRING | (id == checked ? MF_CHECKED : 0), static_cast<UINT_PTR>(id),
                    widen(text).c_str());
    }
    RECT rect{};
    GetWindowRect(button, &rect);
    return static_cast<int>(TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                           rect.left, rect.bottom, 0, state.window, nullptr));
}

void chooseBackground() {
    std::vector<std::pair<int, std::string>> entries;
    for (int i = 0; i < 4; ++i) entries.emplace_back(i + 1, backgroundNames[static_cast<std::size_t>(i)]);
    const int choice = popupAtButton(control(vdxBackgroundId), entries, state.page.backgroundMode + 1);
    if (choice < 1 || choice > 4) return;
    state.page.backgroundMode = choice - 1;
    setText(vdxBackgroundId, backgroundNames[static_cast<std::size_t>(choice - 1)]);
    InvalidateRect(control(vdxBackgroundId), nullptr, TRUE);
    showCurrentFrame();
}

void chooseBrushSize() {
    std::vector<std::pair<int, std::string>> entries;
    for (const int size : brushSizes) entries.emplace_back(size, fmt::format("{} px", size));
    const int choice = popupAtButton(control(vdxBrushSizeId), entries, state.page.brushSize);
    if (std::find(std::begin(brushSizes), std::end(brushSizes), choice) == std::end(brushSizes)) return;
    state.page.brushSize = choice;
    setText(vdxBrushSizeId, fmt::format("{} px", choice));
}

void drawBackgroundSwatch(const DRAWITEMSTRUCT& item) {
    const RECT rect = item.rcItem;
    const int mode = std::clamp(state.page.backgroundMode, 0, 3);
    const UniqueBrush fill(CreateSolidBrush(backgroundColours[static_cast<std::size_t>(mode)]));
    FillRect(item.hDC, &rect, fill.get());
    if (mode == 0) {
        const int side = std::max(1, MulDiv(6, static_cast<int>(GetDpiForWindow(item.hwndItem)), 96));
        const UniqueBrush dark(CreateSolidBrush(RGB(160, 160, 160)));
        for (int y = rect.top; y < rect.bottom; y += side) {
            for (int x = rect.left; x < rect.right; x += side) {
                if (((x - rect.left) / side + (y - rect.top) / side) % 2 == 0) continue;
                RECT square{x, y, std::min(x + side, static_cast<int>(rect.right)),
                            std::min(y + side, static_cast<int>(rect.bottom))};
                FillRect(item.hDC, &square, dark.get());
            }
        }
    }
    RECT edge = rect;
    DrawEdge(item.hDC, &edge, EDGE_RAISED, BF_RECT);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = rect;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
}

// ---------------------------------------------------------------------------
// Chunk lists: selection and sorting
// ---------------------------------------------------------------------------

std::string listCellText(HWND list, int item, int column) {
    std::array<wchar_t, 256> buffer{};
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = buffer.data();
    cell.cchTextMax = static_cast<int>(buffer.size() - 1);
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    return narrow(buffer.data());
}

VdxChunkList chunkListOf(HWND list) {
    const int id = GetDlgCtrlID(list);
    if (id == vdxDeltaListId) return VdxChunkList::DeltaDup;
    return id == vdxAudioListId ? VdxChunkList::Audio : VdxChunkList::Bitmap;
}

int CALLBACK compareListRows(LPARAM first, LPARAM second, LPARAM parameter) {
    const int column = static_cast<int>(parameter & ~chunkSortDescending);
    return compareChunkCells(chunkListOf(state.sortedList),
                             listCellText(state.sortedList, static_cast<int>(first), column),
                             listCellText(state.sortedList, static_cast<int>(second), column),
                             static_cast<int>(parameter));
}

void sortChunkList(HWND list, int column) {
    if (column == state.sortColumn) {
        state.sortAscending = !state.sortAscending;
    } else {
        state.sortColumn = column;
        state.sortAscending = true;
    }
    state.sortedList = list;
    const LPARAM parameter = column + (state.sortAscending ? 0 : chunkSortDescending);
    SendMessageW(list, LVM_SORTITEMSEX, static_cast<WPARAM>(parameter), reinterpret_cast<LPARAM>(compareListRows));
}

void selectChunkRow(const NMLISTVIEW& change) {
    if ((change.uNewState & LVIS_SELECTED) == 0 || (change.uOldState & LVIS_SELECTED) != 0) return;
    const auto chunk = static_cast<std::uint64_t>(change.lParam);
    const auto& chunks = state.page.frameChunks;
    const auto found = std::find(chunks.begin(), chunks.end(), chunk);
    if (found == chunks.end()) return;
    stopFramePlayback(false);
    state.page.currentFrame = static_cast<std::uint64_t>(found - chunks.begin());
    showCurrentFrame();
}

// ---------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------

LRESULT paintPalettePanel(HWND panel) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(panel, &paint);
    RECT client;
    GetClientRect(panel, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (state.paletteValid) {
        const int width = client.right, height = client.bottom;
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                const std::size_t entry = static_cast<std::size_t>(16 * r + c);
                const UniqueBrush brush(CreateSolidBrush(
                    RGB(state.paletteRgb[3 * entry], state.paletteRgb[3 * entry + 1], state.paletteRgb[3 * entry + 2])));
                RECT cell{c * width / 16, r * height / 16, (c + 1) * width / 16, (r + 1) * height / 16};
                FillRect(dc, &cell, brush.get());
            }
        }
    }
    EndPaint(panel, &paint);
    return 0;
}

LRESULT CALLBACK paletteWndProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) return paintPalettePanel(panel);
    return DefWindowProcW(panel, message, wParam, lParam);
}

LRESULT paintFramePanel(HWND panel) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(panel, &paint);
    RECT client;
    GetClientRect(panel, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const VdxInspection& page = state.page;
    const int width = page.displayWidth, height = page.displayHeight;
    if (!page.displayRgb.empty() && width > 0 && height > 0 &&
        page.displayRgb.size() >= static_cast<std::size_t>(width) * height * 3) {
        std::vector<std::uint8_t> bgr(page.displayRgb.size());
        for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
            bgr[i] = page.displayRgb[i + 2];
            bgr[i + 1] = page.displayRgb[i + 1];
            bgr[i + 2] = page.displayRgb[i];
        }
        const BITMAPINFO info = topDownDibInfo(width, height, 24);
        const PanelPlacement drawn = framePanelPlacement(client.right, client.bottom, width, height);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, drawn.x, drawn.y, drawn.width, drawn.height, 0, 0, width, height, bgr.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(panel, &paint);
    return 0;
}

std::optional<BrushPoint> framePoint(HWND panel, LPARAM lParam) {
    RECT client;
    GetClientRect(panel, &client);
    return panelPointToFrame(client.right, client.bottom, state.page.displayWidth, state.page.displayHeight,
                             static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

void endStroke() {
    state.page.strokeActive = false;
    state.page.lastBrushPoint = BrushPoint{};
    runAutosave();
}

LRESULT framePanelMessage(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    VdxInspection& page = state.page;
    switch (message) {
        case WM_PAINT:
            return paintFramePanel(panel);
        case WM_SETCURSOR:
            if (page.brushEnabled && page.alphaMode) {
                SetCursor(LoadCursorW(nullptr, IDC_CROSS));
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            const auto point = framePoint(panel, lParam);
            if (!point || !page.brushEnabled || !page.alphaMode || !page.project.ok || page.frameCount() == 0) break;
            stopFramePlayback(false);
            beginBrushStroke(page, message == WM_RBUTTONDOWN, (wParam & MK_SHIFT) != 0);
            SetCapture(panel);
            paintBrushStroke(page, *point);
            showCurrentFrame();
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!page.strokeActive || GetCapture() != panel) break;
            const auto point = framePoint(panel, lParam);
            if (page.alphaMode && page.brushEnabled && page.strokeFrame == page.currentFrame && point) {
                paintBrushStroke(page, *point);
                showCurrentFrame();
            } else {
                page.lastBrushPoint = BrushPoint{};
            }
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (!page.strokeActive) break;
            if (finishBrushStroke(page, framePoint(panel, lParam))) showCurrentFrame();
            if (GetCapture() == panel) ReleaseCapture();
            runAutosave();
            return 0;
        case WM_CAPTURECHANGED:
            endStroke();
            return 0;
        case WM_CANCELMODE:
            if (GetCapture() == panel) ReleaseCapture();
            endStroke();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Creation of the page
// ---------------------------------------------------------------------------

HWND createChild(HWND parent, int id, const wchar_t* className, const std::string& text, DWORD style,
                 DWORD exStyle, int x, int y, int width, int height) {
    const HWND handle = createPageControl(parent, id, className, widen(text), style, exStyle, x, y, width, height);
    if (handle != nullptr) state.vdxControls[id] = handle;
    return handle;
}

void addColumns(HWND list, const std::vector<std::pair<std::wstring, int>>& columns) {
    if (list == nullptr) return;
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    addListColumns(list, columns);
}

void createPage(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW paletteClass{};
    paletteClass.lpfnWndProc = paletteWndProc;
    paletteClass.hInstance = instance;
    paletteClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    paletteClass.lpszClassName = paletteClassName;
    RegisterClassW(&paletteClass);
    WNDCLASSW bitmapClass{};
    bitmapClass.lpfnWndProc = guardedWindowProc<framePanelMessage, setStatus>;
    bitmapClass.hInstance = instance;
    bitmapClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    bitmapClass.lpszClassName = bitmapClassName;
    RegisterClassW(&bitmapClass);

    const DWORD report = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    createChild(window, vdxSourceFieldId, L"EDIT", "", ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 10, 45, 900, 22);
    createChild(window, vdxBrowseId, L"BUTTON", "Browse...", BS_PUSHBUTTON, 0, 920, 45, 80, 22);
    createChild(window, vdxHeaderLineId, L"STATIC", "", 0, 0, 10, 72, 500, 16);
    createChild(window, vdxBitmapLabelId, L"STATIC", "0x20 Bitmap", 0, 0, 10, 92, 80, 16);
    createChild(window, vdxDimensionsLineId, L"STATIC", "", 0, 0, 90, 92, 250, 16);
    addColumns(createChild(window, vdxBitmapListId, WC_LISTVIEWW, "", report, WS_EX_CLIENTEDGE, 10, 110, 340, 42),
               {{L"#", 30}, {L"Offset", 80}, {L"Size", 80}, {L"LZSS", 40}});
    createChild(window, vdxPaletteLabelId, L"STATIC", "Palette", 0, 0, 10, 158, 60, 16);
    const HWND palette = CreateWindowExW(WS_EX_CLIENTEDGE, paletteClassName, L"", WS_CHILD, 10, 176, 128, 128, window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(vdxPalettePanelId)), instance,
                                         nullptr);
    if (palette != nullptr) state.vdxControls[vdxPalettePanelId] = palette;
    createChild(window, vdxDeltaLabelId, L"STATIC", "0x25 Delta / 0x00 Dup", 0, 0, 150, 158, 200, 16);
    addColumns(
        createChild(window, vdxDeltaListId, WC_LISTVIEWW, "", report | WS_VSCROLL, WS_EX_CLIENTEDGE, 150, 176, 200, 258),
        {{L"#", 35}, {L"Type", 45}, {L"Size", 70}, {L"LZSS", 35}});
    createChild(window, vdxStatusLineId, L"STATIC", "Select a VDX file or double-click an entry in Archive Info.", 0,
                0, 10, 500, 990, 18);
    createChild(window, vdxAudioLabelId, L"STATIC", "0x80 Audio", 0, 0, 10, 440, 80, 16);
    createChild(window, vdxAudioLineId, L"STATIC", "", 0, 0, 100, 440, 250, 16);
    addColumns(createChild(window, vdxAudioListId, WC_LISTVIEWW, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_HSCROLL,
                           WS_EX_CLIENTEDGE, 10, 458, 340, 38),
               {{L"#", 35}, {L"Offset", 80}, {L"Size", 80}, {L"Duration", 70}});
    createChild(window, vdxPreviewLabelId, L"STATIC", "Preview", 0, 0, 360, 92, 200, 16);
    const HWND frame = CreateWindowExW(WS_EX_CLIENTEDGE, bitmapClassName, L"", WS_CHILD, 360, 110, 644, 324, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(vdxFramePanelId)), instance,
                                       nullptr);
    if (frame != nullptr) state.vdxControls[vdxFramePanelId] = frame;
    createChild(window, vdxPreviousId, L"BUTTON", "Previous", BS_PUSHBUTTON, 0, 360, 440, 78, 25);
    createChild(window, vdxPlayId, L"BUTTON", "Play", BS_PUSHBUTTON, 0, 444, 440, 78, 25);
    createChild(window, vdxStopId, L"BUTTON", "Stop", BS_PUSHBUTTON, 0, 528, 440, 78, 25);
    createChild(window, vdxNextId, L"BUTTON", "Next", BS_PUSHBUTTON, 0, 612, 440, 78, 25);
    createChild(window, vdxFrameLabelId, L"STATIC", "No decoded frames", 0, 0, 704, 445, 290, 18);
    createChild(window, vdxAlphaModeId, L"BUTTON", "Alpha Mode", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 0, 0, 0);
    createChild(window, vdxBackgroundId, L"BUTTON", backgroundNames[static_cast<std::size_t>(
                                                        std::clamp(state.page.backgroundMode, 0, 3))],
                BS_OWNERDRAW | WS_TABSTOP, 0, 0, 0, 0, 0);
    createChild(window, vdxSaveFrameId, L"BUTTON", "Save Frame...", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, 0);
    createChild(window, vdxDumpPngsId, L"BUTTON", "Dump PNGs...", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, 0);
    createChild(window, vdxBrushId, L"BUTTON", "Brush", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, 0, 0, 0, 0, 0);
    createChild(window, vdxBrushSizeId, L"BUTTON", fmt::format("{} px", state.page.brushSize),
                BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, 0);
    createChild(window, vdxResetBrushId, L"BUTTON", "Reset Brush", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, 0);
    SendMessageW(control(vdxBrushId), BM_SETCHECK, state.page.brushEnabled ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(control(vdxAlphaModeId), BM_SETCHECK, state.page.alphaMode ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void browseForVdx() {
    const std::string path =
        chooseFileToOpen(state.window, L"VDX Files (*.VDX)\0*.VDX\0All Files (*.*)\0*.*\0", L"Select VDX File");
    if (path.empty()) return;
    setText(vdxSourceFieldId, path);
    loadVdxInfoFromFile(path);
}

void toggleBrush() {
    VdxInspection& page = state.page;
    page.brushEnabled = SendMessageW(control(vdxBrushId), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (page.brushEnabled) {
        stopFramePlayback(false);
        page.alphaMode = true;
        SendMessageW(control(vdxAlphaModeId), BM_SETCHECK, BST_CHECKED, 0);
        setStatus("Brush: left-drag includes actor; right-drag excludes background; Shift-right-drag undoes "
                  "edits. Masks autosave.");
    }
    showCurrentFrame();
}

}  // namespace

void createVdxInfoPage(ToolsFrame& frame) {
    state.window = frame.window();
    createPage(state.window);
}

std::vector<HWND> vdxInfoControls() {
    std::vector<HWND> controls;
    for (const auto& [id, handle] : state.vdxControls) controls.push_back(handle);
    return controls;
}

HWND vdxInfoControl(int id) { return control(id); }

void invalidateVdxInfoPanels(bool erase) {
    if (HWND panel = control(vdxPalettePanelId)) InvalidateRect(panel, nullptr, erase ? TRUE : FALSE);
    if (HWND panel = control(vdxFramePanelId)) InvalidateRect(panel, nullptr, erase ? TRUE : FALSE);
}

void loadVdxInfoFromArchive(const std::filesystem::path& archive, const RlEntry& entry) {
    try {
        state.currentArchivePath = pathToUtf8(archive);
        if (!runAutosave()) return;
        if (state.currentArchivePath.empty()) {
            setStatus("Error: No HVB file available.");
            return;
        }
        std::vector<std::uint8_t> bytes;
        try {
            bytes = readArchiveEntry(pathFromUtf8(state.currentArchivePath), entry);
        } catch (const std::exception& error) {
            setStatus(std::string("Error: ") + error.what());
            return;
        }
        setText(vdxSourceFieldId, state.currentArchivePath + " -> " + entry.name);
        clearVdxInfo();
        try {
            showVdxInfo(entry.name, std::move(bytes), true);
        } catch (const std::exception& error) {
            setStatus(std::string("Error: ") + error.what());
        }
    } catch (const std::exception& error) {
        setStatus(std::string("Error: ") + error.what());
    }
}

bool onVdxInfoCommand(int id) {
    VdxInspection& page = state.page;
    switch (id) {
        case vdxBrowseId:
            browseForVdx();
            return true;
        case vdxPreviousId:
            stepFrame(false);
            return true;
        case vdxNextId:
            stepFrame(true);
            return true;
        case vdxStopId:
            stopFramePlayback(true);
            return true;
        case vdxPlayId:
            playOrPause();
            return true;
        case vdxAlphaModeId:
            page.alphaMode = SendMessageW(control(vdxAlphaModeId), BM_GETCHECK, 0, 0) == BST_CHECKED;
            showCurrentFrame();
            return true;
        case vdxBackgroundId:
            chooseBackground();
            return true;
        case vdxSaveFrameId:
            exportFramePngs(state.window, false);
            return true;
        case vdxDumpPngsId:
            exportFramePngs(state.window, true);
            return true;
        case vdxBrushId:
            toggleBrush();
            return true;
        case vdxBrushSizeId:
            chooseBrushSize();
            return true;
        case vdxResetBrushId:
            if (resetBrushFrame(page)) {
                runAutosave();
                showCurrentFrame();
            }
            return true;
        default:
            return false;
    }
}

std::optional<LRESULT> onVdxInfoNotify(const NMHDR& header) {
    const int id = static_cast<int>(header.idFrom);
    if (header.code == LVN_ITEMCHANGED && (id == vdxBitmapListId || id == vdxDeltaListId)) {
        selectChunkRow(reinterpret_cast<const NMLISTVIEW&>(header));
        return 0;
    }
    if (header.code == LVN_COLUMNCLICK && (id == vdxBitmapListId || id == vdxDeltaListId || id == vdxAudioListId)) {
        sortChunkList(header.hwndFrom, reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return 0;
    }
    return std::nullopt;
}

bool onVdxInfoTimer(UINT_PTR id) {
    if (id == autosaveTimerId) {
        runAutosave();
        return true;
    }
    if (id == playbackTimerId) {
        playbackTick();
        return true;
    }
    return false;
}

bool drawVdxInfoItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID != vdxBackgroundId) return false;
    drawBackgroundSwatch(item);
    return true;
}

bool vdxInfoAllowsClose() { return runAutosave(); }

void showVdxInfoError(const std::string& message) { setStatus(message); }

void destroyVdxInfoPage() {
    if (state.window != nullptr) KillTimer(state.window, autosaveTimerId);
    try {
        runAutosave();
    } catch (const std::exception&) {
    }
    stopFramePlayback(false);
    state.window = nullptr;
    state.vdxControls.clear();
    state.page.inspectedVideo = VdxVideo{};
    state.page.paintVideo = VdxVideo{};
    state.page.frameChunks.clear();
    state.page.displayRgb.clear();
    state.currentArchivePath.clear();
    state.paletteValid = false;
    state.sortedList = nullptr;
}

}  // namespace tavrin
