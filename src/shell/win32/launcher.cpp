// The launcher: a borderless 1280 x 720 window with the banner, the settings
// panel and PLAY and EXIT. GDI and standard controls only, built in code.

#include "shell/win32/launcher.h"

#include <windows.h>
#include <commctrl.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "core/config.h"
#include "core/win32/dib_header.h"
#include "core/win32/unique_win_handle.h"
#include "core/win32/wide_text.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/win32/main_window.h"
#include "shell/launcher_choices.h"
#include "shell/win32/shell_hooks.h"

namespace tavrin {
namespace {

constexpr int bannerResourceId = 201;
constexpr int appIconId = 102;
constexpr int idPlay = 1;
constexpr int idExit = 2;
constexpr int idRenderer = 2001;
constexpr int idDisplay = 2002;
constexpr int idWindowSize = 2003;
constexpr int idFullscreen = 2004;
constexpr int idMusic = 2005;
constexpr int idMusicOutput = 2006;
constexpr int idMusicVolume = 2007;
constexpr int idSound = 2008;
constexpr int idSfxVolume = 2009;

// The title of the box that says config.json could not be read.
constexpr wchar_t configWarningTitle[] = L"Cannot read settings";

constexpr COLORREF clientFill = RGB(135, 112, 202);
constexpr COLORREF panelFill = RGB(43, 31, 76);
constexpr COLORREF panelFrame = RGB(112, 91, 164);
constexpr COLORREF headingColour = RGB(245, 204, 103);
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF taglineColour = RGB(206, 197, 229);

struct LauncherState {
    bool startRequested = false;
    UniqueBitmap banner;
    int bannerWidth = 0;
    int bannerHeight = 0;
    UniqueFont headingFont;
    UniqueFont labelFont;
    UniqueFont buttonFont;
    UniqueBrush panelBrush;
    HWND renderer = nullptr;
    HWND display = nullptr;
    HWND windowSize = nullptr;
    HWND fullscreen = nullptr;
    HWND music = nullptr;
    HWND musicOutput = nullptr;
    HWND musicVolume = nullptr;
    HWND musicVolumeLabel = nullptr;
    HWND sound = nullptr;
    HWND sfxVolume = nullptr;
    HWND sfxVolumeLabel = nullptr;
};

LauncherState launcher;

HFONT makeFont(int height, int weight) {
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Segoe UI");
}

void releaseResources() {
    launcher.banner.reset();
    launcher.headingFont.reset();
    launcher.labelFont.reset();
    launcher.buttonFont.reset();
    launcher.panelBrush.reset();
}

HWND createLauncherChild(HWND parent, DWORD exStyle, const char* className, const char* text, DWORD style, int x,
                         int y, int width, int height, int id) {
    return CreateWindowExA(exStyle, className, text, style | WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void addLauncherComboItem(HWND combo, const std::string& text, int data, bool select) {
    const LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR || index == CB_ERRSPACE) return;
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    if (select) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void fillCombo(HWND combo, const std::vector<LauncherItem>& items) {
    for (const LauncherItem& item : items) addLauncherComboItem(combo, item.text, item.data, item.selected);
}

void setControlFont(HWND control, HFONT font) {
    if (control != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

int getComboSelectionData(HWND combo) {
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return -1;
    return static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void setPercentLabel(HWND label, int value) { SetWindowTextA(label, (std::to_string(value) + "%").c_str()); }

bool isChecked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void updateLauncherEnables() {
    const LauncherEnables enables = launcherEnables(isChecked(launcher.fullscreen), isChecked(launcher.music),
                                                    isChecked(launcher.sound));
    EnableWindow(launcher.windowSize, enables.windowSize);
    EnableWindow(launcher.musicOutput, enables.music);
    EnableWindow(launcher.musicVolume, enables.music);
    EnableWindow(launcher.musicVolumeLabel, enables.music);
    EnableWindow(launcher.sfxVolume, enables.sound);
    EnableWindow(launcher.sfxVolumeLabel, enables.sound);
}

HWND makeTrackbar(HWND window, int y, int id, int value) {
    const HWND bar = createLauncherChild(window, 0, TRACKBAR_CLASSA, "", WS_TABSTOP | TBS_NOTICKS, 292, y, 290, 34, id);
    SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(bar, TBM_SETPOS, TRUE, value);
    return bar;
}

void createLauncherControls(HWND window) {
    launcher.renderer = createLauncherChild(window, 0, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, 300, 233, 340,
                                            160, idRenderer);
    fillCombo(launcher.renderer, launcherRendererItems());
    launcher.display =
        createLauncherChild(window, 0, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, 300, 277, 340, 240, idDisplay);
    fillCombo(launcher.display, launcherDisplayItems(engineState.monitors));
    launcher.windowSize = createLauncherChild(window, 0, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, 300, 321, 340,
                                              240, idWindowSize);
    fillCombo(launcher.windowSize, launcherSizeItems());
    launcher.fullscreen = createLauncherChild(window, 0, "Button", "Fullscreen", WS_TABSTOP | BS_AUTOCHECKBOX, 296,
                                              365, 344, 28, idFullscreen);
    SendMessageA(launcher.fullscreen, BM_SETCHECK, configBool("fullscreen", false) ? BST_CHECKED : BST_UNCHECKED, 0);
    launcher.music = createLauncherChild(window, 0, "Button", "Enable music", WS_TABSTOP | BS_AUTOCHECKBOX, 296, 445,
                                         344, 28, idMusic);
    SendMessageA(launcher.music, BM_SETCHECK, configBool("midiEnabled", true) ? BST_CHECKED : BST_UNCHECKED, 0);
    launcher.musicOutput = createLauncherChild(window, 0, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, 300, 485, 340,
                                               180, idMusicOutput);
    fillCombo(launcher.musicOutput, launcherMusicItems());
    const int musicVolume = launcherVolume("midiVolume");
    launcher.musicVolume = makeTrackbar(window, 524, idMusicVolume, musicVolume);
    launcher.musicVolumeLabel = createLauncherChild(window, 0, "Static", "", SS_RIGHT, 582, 530, 58, 24, idMusicVolume);
    setPercentLabel(launcher.musicVolumeLabel, musicVolume);
    launcher.sound = createLauncherChild(window, 0, "Button", "Enable sound effects and speech",
                                         WS_TABSTOP | BS_AUTOCHECKBOX, 296, 570, 344, 28, idSound);
    SendMessageA(launcher.sound, BM_SETCHECK, configBool("pcmEnabled", true) ? BST_CHECKED : BST_UNCHECKED, 0);
    const int sfxVolume = launcherVolume("pcmVolume");
    launcher.sfxVolume = makeTrackbar(window, 608, idSfxVolume, sfxVolume);
    launcher.sfxVolumeLabel = createLauncherChild(window, 0, "Static", "", SS_RIGHT, 582, 614, 58, 24, idSfxVolume);
    setPercentLabel(launcher.sfxVolumeLabel, sfxVolume);
    const HWND play =
        createLauncherChild(window, 0, "Button", "PLAY", WS_TABSTOP | BS_OWNERDRAW, 846, 614, 230, 72, idPlay);
    const HWND exit =
        createLauncherChild(window, 0, "Button", "EXIT", WS_TABSTOP | BS_OWNERDRAW, 1092, 614, 156, 72, idExit);

    for (HWND control : {launcher.renderer, launcher.display, launcher.windowSize, launcher.musicOutput,
                         launcher.fullscreen, launcher.music, launcher.sound, launcher.musicVolumeLabel,
                         launcher.sfxVolumeLabel}) {
        setControlFont(control, launcher.labelFont.get());
    }
    setControlFont(play, launcher.buttonFont.get());
    setControlFont(exit, launcher.buttonFont.get());
    updateLauncherEnables();
    SetFocus(play);
}

bool saveLauncherSettings(HWND window) {
    LauncherChoices choices;
    choices.renderer = getComboSelectionData(launcher.renderer);
    choices.display = getComboSelectionData(launcher.display);
    choices.width = getComboSelectionData(launcher.windowSize);
    choices.music = getComboSelectionData(launcher.musicOutput);
    choices.fullscreen = isChecked(launcher.fullscreen);
    choices.midiEnabled = isChecked(launcher.music);
    choices.midiVolume = static_cast<int>(SendMessageA(launcher.musicVolume, TBM_GETPOS, 0, 0));
    choices.pcmEnabled = isChecked(launcher.sound);
    choices.pcmVolume = static_cast<int>(SendMessageA(launcher.sfxVolume, TBM_GETPOS, 0, 0));
    if (!writeLauncherChoices(choices)) {
        MessageBoxW(window, L"Please select each video and audio option.", L"Launcher", MB_OK | MB_ICONWARNING);
        return false;
    }
    try {
        saveConfig("config.json");
    } catch (const std::exception& error) {
        // The message is UTF-8 (it names the configuration's path): shown
        // through the ANSI call, a folder name beyond ASCII would be garbled.
        MessageBoxW(window, widen(error.what()).c_str(), L"Cannot save launcher settings", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void drawText(HDC dc, HFONT font, COLORREF colour, int x, int y, const char* text) {
    SelectObject(dc, font);
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

void paintLauncherPanel(HDC dc) {
    RECT panel{32, 180, 688, 674};
    FillRect(dc, &panel, launcher.panelBrush.get());
    const UniqueBrush frame(CreateSolidBrush(panelFrame));
    if (frame) FrameRect(dc, &panel, frame.get());
    SetBkMode(dc, TRANSPARENT);
    const HFONT heading = launcher.headingFont.get();
    const HFONT label = launcher.labelFont.get();
    // The device context gets its own font back before the fonts can go.
    const SelectedObject selected(dc, heading);
    drawText(dc, heading, headingColour, 62, 197, "VIDEO");
    drawText(dc, heading, headingColour, 62, 409, "AUDIO");
    drawText(dc, label, white, 62, 238, "Renderer");
    drawText(dc, label, white, 62, 282, "Display");
    drawText(dc, label, white, 62, 326, "Window size");
    drawText(dc, label, white, 62, 490, "Music output");
    drawText(dc, label, white, 62, 532, "Music volume");
    drawText(dc, label, white, 62, 616, "SFX volume");
    drawText(dc, heading, white, 846, 548, std::string(appVersion).c_str());
    drawText(dc, label, taglineColour, 846, 579, "The Quillmoor engine");
}

void ensureBanner(HDC dc) {
    if (launcher.banner) return;
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> rgb;
    int width = 0;
    int height = 0;
    if (!loadRcdataResource(bannerResourceId, png) || !decodePngRgb(png, rgb, width, height)) return;
    const BITMAPINFO info = topDownDibInfo(width, height, 24);
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) return;
    // DIB rows are padded to 4 bytes; copy row by row so any width is safe.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t stride = (rowBytes + 3) & ~static_cast<std::size_t>(3);
    auto* target = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rgb.data() + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* to = target + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    launcher.banner = std::move(bitmap);
    launcher.bannerWidth = width;
    launcher.bannerHeight = height;
}

void paintLauncher(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) return;
    ensureBanner(dc);
    RECT client;
    GetClientRect(window, &client);
    const UniqueBrush fill(CreateSolidBrush(clientFill));
    if (fill) FillRect(dc, &client, fill.get());
    if (launcher.banner) {
        const UniqueMemoryDc source(CreateCompatibleDC(dc));
        if (source) {
            const SelectedObject selected(source.get(), launcher.banner.get());
            StretchBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, source.get(), 0, 0,
                       launcher.bannerWidth, launcher.bannerHeight, SRCCOPY);
        }
    }
    paintLauncherPanel(dc);
    EndPaint(window, &paint);
}

void drawLauncherButton(const DRAWITEMSTRUCT& item) {
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    COLORREF face;
    if (item.CtlID == idPlay) {
        face = pressed ? RGB(64, 119, 66) : RGB(82, 151, 84);
    } else {
        face = pressed ? RGB(104, 45, 58) : RGB(137, 57, 73);
    }
    RECT rect = item.rcItem;
    const UniqueBrush brush(CreateSolidBrush(face));
    if (brush) FillRect(item.hDC, &rect, brush.get());
    FrameRect(item.hDC, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    char text[32] = {};
    GetWindowTextA(item.hwndItem, text, sizeof(text));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, white);
    {
        const SelectedObject selected(item.hDC, launcher.buttonFont.get());
        DrawTextA(item.hDC, text, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    if ((item.itemState & ODS_FOCUS) != 0) {
        InflateRect(&rect, -5, -5);
        DrawFocusRect(item.hDC, &rect);
    }
}

void playIfSaved(HWND window) {
    if (!saveLauncherSettings(window)) return;
    launcher.startRequested = true;
    DestroyWindow(window);
}

LRESULT CALLBACK launcherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            createLauncherControls(window);
            return 0;
        case WM_PAINT:
            paintLauncher(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID != idPlay && item->CtlID != idExit) return DefWindowProcA(window, message, wParam, lParam);
            drawLauncherButton(*item);
            return TRUE;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                DestroyWindow(window);
                return 0;
            }
            if (wParam == VK_RETURN && saveLauncherSettings(window)) {
                launcher.startRequested = true;
                DestroyWindow(window);
                return 0;
            }
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == idPlay) {
                playIfSaved(window);
            } else if (id == idExit) {
                DestroyWindow(window);
            } else if ((id == idFullscreen || id == idMusic || id == idSound) && HIWORD(wParam) == BN_CLICKED) {
                updateLauncherEnables();
            } else {
                return DefWindowProcA(window, message, wParam, lParam);
            }
            return 0;
        }
        case WM_HSCROLL: {
            const HWND bar = reinterpret_cast<HWND>(lParam);
            if (bar == launcher.musicVolume) {
                setPercentLabel(launcher.musicVolumeLabel, static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0)));
            } else if (bar == launcher.sfxVolume) {
                setPercentLabel(launcher.sfxVolumeLabel, static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0)));
            }
            return 0;
        }
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, white);
            return reinterpret_cast<LRESULT>(launcher.panelBrush.get());
        }
        case WM_DESTROY:
            releaseResources();
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void launcherError(const char* format) {
    char text[256];
    std::snprintf(text, sizeof(text), format, static_cast<unsigned long>(GetLastError()));
    MessageBoxW(nullptr, widen(text).c_str(), L"Launcher Error", MB_OK | MB_ICONERROR);
    releaseResources();
}

}  // namespace

bool loadRcdataResource(int id, std::vector<std::uint8_t>& bytes) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    if (found == nullptr) return false;
    const HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return false;
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(module, found);
    if (data == nullptr) return false;
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.assign(begin, begin + size);
    return true;
}

bool decodePngRgb(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& rgb, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    const int ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    if (!ok) png_image_free(&image);
    return ok != 0;
}

bool runLauncher(std::string_view configWarning) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    launcher = LauncherState{};
    launcher.headingFont.reset(makeFont(24, FW_BOLD));
    launcher.labelFont.reset(makeFont(20, FW_NORMAL));
    launcher.buttonFont.reset(makeFont(30, FW_BOLD));
    launcher.panelBrush.reset(CreateSolidBrush(panelFill));

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = launcherWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(appIconId));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = launcherClassName;
    if (!RegisterClassExA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        launcherError("Failed to register launcher class. Error: 0x%lX");
        return false;
    }

    rebuildMonitorList(engineState);
    const LauncherPosition position =
        launcherPosition(engineState.monitors, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const std::string title = std::string(appVersion) + " Launcher";
    const HWND window = CreateWindowExA(WS_EX_APPWINDOW, launcherClassName, title.c_str(), WS_POPUP, position.x,
                                        position.y, launcherWidth, launcherHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        launcherError("Failed to create launcher. Error: 0x%lX");
        return false;
    }
    ShowWindow(window, SW_SHOW);
    if (shellHooks.acknowledgeUpdatedStartup != nullptr) shellHooks.acknowledgeUpdatedStartup();
    UpdateWindow(window);
    // After the acknowledgement: a restarted update must not wait for the
    // player's OK. Owned by the launcher, so it stands over what it is about.
    if (!configWarning.empty()) {
        MessageBoxW(window, widen(configWarning).c_str(), configWarningTitle, MB_OK | MB_ICONWARNING);
        // Closing the box activates the launcher itself; PLAY has the focus
        // at the start, as without the box.
        SetFocus(GetDlgItem(window, idPlay));
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            SendMessageW(window, WM_COMMAND, idExit, 0);
        } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
            SendMessageW(window, WM_COMMAND, idPlay, 0);
        } else if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return launcher.startRequested;
}

}  // namespace tavrin
