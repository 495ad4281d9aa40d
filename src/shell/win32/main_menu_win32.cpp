// The menu bar, its command handler and the About and Config dialogs.

#include "shell/win32/main_menu_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "audio/music_state.h"
#include "audio/pcm_player.h"
#include "core/config.h"
#include "core/win32/wide_text.h"
#include "engine/engine_control.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "engine/renderer_selection.h"
#include "engine/win32/main_window.h"
#include "shell/config_dialog_model.h"
#include "shell/main_menu.h"
#include "shell/win32/shell_hooks.h"

namespace tavrin {

ShellHooks shellHooks;

namespace {

constexpr int aboutDialogId = 101;
constexpr int appIconId = 102;
constexpr int aboutIconControl = 103;
constexpr int configDialogId = 104;

void trace(const char* text) { OutputDebugStringA(text); }

void traceHandle(const char* format, const void* handle) {
    char buffer[4096];
    std::snprintf(buffer, sizeof(buffer), format, handle);
    OutputDebugStringA(buffer);
}

void appendItems(HMENU menu, const MenuDefinition& definition) {
    for (const MenuItem& item : definition.items) {
        if (item.id == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.id), widen(item.text).c_str());
        }
    }
}

void notInThisBuild(HWND owner, const char* what) {
    MessageBoxW(owner, widen(std::string(what) + " is not part of this build.").c_str(), L"tavrin",
                MB_OK | MB_ICONERROR);
}

class WindowMenuActions final : public MenuActions {
public:
    explicit WindowMenuActions(HWND window) : window_(window) {}

    void saveConfig() override {
        const MainWindow* record = mainWindowRecord(window_);
        tavrin::saveConfig(record != nullptr ? record->configFileName : std::string("config.json"));
    }
    void stopAllMusic() override { tavrin::stopAllMusic(); }
    void signalAudioStop() override { tavrin::signalAudioStop(); }
    void postClose() override { PostMessageW(window_, WM_CLOSE, 0, 0); }
    void showError(const std::string& title, const std::string& text) override {
        MessageBoxW(window_, widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR);
    }
    void openToolsWindow() override {
        if (shellHooks.openToolsWindow == nullptr) return notInThisBuild(window_, "The asset browser");
        shellHooks.openToolsWindow(window_);
    }
    void openQsxEditor() override {
        if (shellHooks.openQsxEditor == nullptr) return notInThisBuild(window_, "The QSX editor");
        shellHooks.openQsxEditor(window_);
    }
    bool runConfigDialog() override {
        const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(configDialogId), window_,
                                               configDialogProc, 0);
        rethrowWindowProcError(window_);
        return result == IDOK;
    }
    void applyMusicSettings() override { tavrin::applyMusicSettings(); }
    void applyPcmSettings() override { tavrin::applyPcmSettings(); }
    void switchRendererBackend() override { tavrin::switchRendererBackend(engineState); }
    void runAboutDialog() override {
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(aboutDialogId), window_, aboutDialogProc, 0);
        rethrowWindowProcError(window_);
    }
    void openProjectPage() override {
        if (shellHooks.openProjectPage == nullptr) return notInThisBuild(window_, "The project page");
        shellHooks.openProjectPage(window_);
    }
    void showUpdateDialog() override {
        if (shellHooks.showUpdateDialog == nullptr) return notInThisBuild(window_, "The update check");
        shellHooks.showUpdateDialog(window_);
    }
    void killMenuExitTimer() override { KillTimer(window_, menuExitTimerId); }

private:
    HWND window_;
};

// The Config dialog's controls.
class DialogView final : public ConfigDialogView {
public:
    explicit DialogView(HWND dialog) : dialog_(dialog) {}
    std::optional<int> readInt(int id) override {
        BOOL translated = FALSE;
        const int value = static_cast<int>(GetDlgItemInt(dialog_, id, &translated, TRUE));
        if (!translated) return std::nullopt;
        return value;
    }
    int selection(int id) override {
        const LRESULT index = SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0);
        return index == CB_ERR ? -1 : static_cast<int>(index);
    }
    bool checked(int id) override { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
    void warn(const std::string& text, int focusControl) override {
        MessageBoxW(dialog_, widen(text).c_str(), widen(configWarningTitle).c_str(), MB_OK | MB_ICONWARNING);
        if (focusControl != 0) SetFocus(GetDlgItem(dialog_, focusControl));
    }

private:
    HWND dialog_;
};

class EngineApplier final : public ConfigApplier {
public:
    void applyMusicSettings() override { tavrin::applyMusicSettings(); }
    void applyPcmSettings() override { tavrin::applyPcmSettings(); }
    void switchRendererBackend() override { tavrin::switchRendererBackend(engineState); }
    void toggleFullscreen() override {
        if (MainWindow* window = mainWindowRecord(mainWindowHandle(engineState))) tavrin::toggleFullscreen(*window);
    }
};

nlohmann::json* snapshotOf(HWND dialog) {
    return reinterpret_cast<nlohmann::json*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

void centreOver(HWND dialog, const RECT& area) {
    RECT own;
    if (!GetWindowRect(dialog, &own)) return;
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

void centerOnParent(HWND dialog) {
    const HWND parent = GetParent(dialog);
    RECT area;
    if (parent == nullptr || !GetWindowRect(parent, &area)) return;
    centreOver(dialog, area);
}

void centreOnParentClient(HWND dialog) {
    const HWND parent = GetParent(dialog);
    RECT client;
    if (parent == nullptr || !GetClientRect(parent, &client)) return;
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    OffsetRect(&client, origin.x, origin.y);
    centreOver(dialog, client);
}

void addComboItem(HWND dialog, int id, const wchar_t* text) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void addTooltip(HWND tooltip, HWND control, const wchar_t* text) {
    if (tooltip == nullptr || control == nullptr || text == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void addTooltipPair(HWND dialog, HWND tooltip, int control, int label, const wchar_t* text) {
    addTooltip(tooltip, GetDlgItem(dialog, control), text);
    if (label != 0) addTooltip(tooltip, GetDlgItem(dialog, label), text);
}

void initConfigDialog(HWND dialog) {
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new nlohmann::json(appConfig)));
    setMenuMode(engineState, true);
    if (const HWND mainWindow = mainWindowHandle(engineState)) KillTimer(mainWindow, menuExitTimerId);
    centerOnParent(dialog);

    const ConfigDialogShown shown = configDialogShown();
    addComboItem(dialog, idcMidiMode, L"OPL (FM synthesis)");
    addComboItem(dialog, idcMidiMode, L"General MIDI device");
    addComboItem(dialog, idcMidiMode, L"Wavetable / SoundFont");
    SendDlgItemMessageW(dialog, idcMidiMode, CB_SETCURSEL, static_cast<WPARAM>(shown.midiMode), 0);
    CheckDlgButton(dialog, idcMidiEnabled, shown.midiEnabled ? BST_CHECKED : BST_UNCHECKED);
    addComboItem(dialog, idcRenderer, L"Vulkan");
    addComboItem(dialog, idcRenderer, L"DirectX 11");
    SendDlgItemMessageW(dialog, idcRenderer, CB_SETCURSEL, static_cast<WPARAM>(shown.renderer), 0);
    CheckDlgButton(dialog, idcFullscreen, shown.fullscreen ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, idcMidiVolume, static_cast<UINT>(shown.midiVolume), FALSE);
    SetDlgItemInt(dialog, idcMidiBank, static_cast<UINT>(shown.midiBank), FALSE);
    CheckDlgButton(dialog, idcPcmEnabled, shown.pcmEnabled ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, idcPcmVolume, static_cast<UINT>(shown.pcmVolume), FALSE);

    const HWND tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    if (tooltip != nullptr) {
        SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 430);
        SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 350);
    }
    addTooltipPair(dialog, tooltip, idcMidiMode, 1110,
                   L"Selects the MIDI synthesis backend. OPL recreates FM-synthesized DOS music, General MIDI uses the "
                   L"Windows MIDI output device, and Wavetable renders through the configured SoundFont. Changing this "
                   L"setting restarts an active MIDI track so the new backend takes effect immediately.");
    addTooltipPair(dialog, tooltip, idcMidiVolume, 1111,
                   L"Controls MIDI playback gain from 0 (silent) to 100 (full volume). The value is applied "
                   L"immediately to OPL, Wavetable, and an open General MIDI device. It does not change PCM "
                   L"sound-effect volume.");
    addTooltipPair(dialog, tooltip, idcPcmEnabled, 0,
                   L"Enables or disables PCM digital audio such as voices and sound effects. Disabling it immediately "
                   L"stops active PCM playback and prevents new PCM sounds from starting. MIDI music is controlled "
                   L"separately.");
    addTooltipPair(dialog, tooltip, idcPcmVolume, 1113,
                   L"Controls PCM digital-audio gain from 0 (silent) to 100 (full volume). Active WASAPI playback "
                   L"reads this value continuously, so volume changes take effect without restarting the sound. This "
                   L"does not change MIDI music volume.");
    addTooltipPair(dialog, tooltip, idcRenderer, 1116,
                   L"Selects the graphics backend used by tavrin. Vulkan uses the native compute and GPU model "
                   L"pipeline; DirectX 11 provides the Windows fallback renderer. The selection takes effect "
                   L"immediately and Cancel restores the previous backend.");
}

INT_PTR configDialogMessage(HWND dialog, UINT message, WPARAM wParam) {
    EngineApplier applier;
    switch (message) {
        case WM_INITDIALOG:
            initConfigDialog(dialog);
            return TRUE;
        case WM_COMMAND: {
            DialogView view(dialog);
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if ((id == idcMidiMode && code == CBN_SELCHANGE) || (id == idcMidiEnabled && code == BN_CLICKED)) {
                applyMidiSelection(view, applier);
                return TRUE;
            }
            if (id == idcRenderer && code == CBN_SELCHANGE) {
                applyRendererSelection(view, applier);
                return TRUE;
            }
            if (id == IDOK) {
                if (acceptConfigDialog(view, applier)) EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                restoreConfigSnapshot(snapshotOf(dialog), applier);
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        case WM_CLOSE:
            restoreConfigSnapshot(snapshotOf(dialog), applier);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case WM_NCDESTROY:
            delete snapshotOf(dialog);
            SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
            return 0;
        default:
            return FALSE;
    }
}

}  // namespace

void initMenu(HWND window) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), 0xFF};
    InitCommonControlsEx(&controls);
    trace("[tavrin:Menu] initMenu() entered\n");
    const HMENU bar = CreateMenu();
    traceHandle("[tavrin:Menu] CreateMenu() returned %p\n", bar);
    const HMENU file = CreatePopupMenu();
    traceHandle("[tavrin:Menu] CreatePopupMenu() for File returned %p\n", file);
    const HMENU help = CreatePopupMenu();
    const HMENU tools = CreatePopupMenu();
    traceHandle("[tavrin:Menu] CreatePopupMenu() for Help returned %p\n", help);
    const auto& layout = menuBarLayout();
    trace("[tavrin:Menu] Adding File menu items...\n");
    appendItems(file, layout[0]);
    appendItems(tools, layout[1]);
    trace("[tavrin:Menu] Adding Help menu items...\n");
    appendItems(help, layout[2]);
    trace("[tavrin:Menu] Appending menus to menu bar...\n");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), widen(layout[0].title).c_str());
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), widen(layout[1].title).c_str());
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), widen(layout[2].title).c_str());
    trace("[tavrin:Menu] Calling SetMenu()...\n");
    // A bar still attached (none after full screen) is replaced, never leaked.
    const HMENU previous = GetMenu(window);
    SetMenu(window, bar);
    if (previous != nullptr && previous != bar) DestroyMenu(previous);
    trace("[tavrin:Menu] initMenu() complete\n");
}

LRESULT handleMenuCommand(HWND window, WPARAM wParam) {
    WindowMenuActions actions(window);
    return runMenuCommand(engineState, LOWORD(wParam), actions);
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            setMenuMode(engineState, true);
            if (const HWND mainWindow = mainWindowHandle(engineState)) KillTimer(mainWindow, menuExitTimerId);
            centreOnParentClient(dialog);
            // Shared: the static does not destroy the icon it shows, and each
            // opening of the box would otherwise leave one behind.
            const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(appIconId), IMAGE_ICON, 0, 0,
                                           LR_DEFAULTSIZE | LR_SHARED);
            if (icon != nullptr) {
                SendDlgItemMessageW(dialog, aboutIconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                setMenuMode(engineState, false);
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            setMenuMode(engineState, false);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // No C++ exception crosses the dialog manager: the first one is kept and
    // raised once the dialog has returned.
    try {
        return configDialogMessage(dialog, message, wParam);
    } catch (...) {
        keepWindowProcError(dialog, std::current_exception());
        if (message != WM_NCDESTROY) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
}

}  // namespace tavrin
