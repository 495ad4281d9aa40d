// The Check-for-Updates dialog: one worker at a time checks or downloads,
// the dialog follows it through timer 1 and the completion message, shows
// the release notes as rich text, and commits a prepared update.

#include "update/win32/update_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/win32/wide_text.h"
#include "update/release_notes_rtf.h"
#include "update/release_query.h"
#include "update/release_service.h"
#include "update/restart_ack.h"
#include "update/update_dialog_model.h"
#include "update/update_errors.h"
#include "update/update_text.h"
#include "update/win32/update_win32.h"

namespace tavrin {
namespace {

constexpr int updateDialogId = 105;
constexpr int applicationIconId = 102;
constexpr int statusId = 1200;
constexpr int notesId = 1201;
constexpr int progressId = 1202;
constexpr int actionId = 1203;
constexpr int pageId = 1204;
constexpr UINT_PTR progressTimerId = 1;
constexpr LONG maxLinkLength = 8192;

struct UpdateDialogState {
    HWND dialog = nullptr;
    std::filesystem::path exePath;
    std::wstring restartCommand;
    std::wstring workingDirectory;
    std::atomic<bool> cancelRequested{false};
    std::atomic<std::uint64_t> downloadedBytes{0};
    std::thread worker;
    std::optional<Release> release;
    std::unique_ptr<PendingUpdate> pending;
    std::string errorText;
    UpdateDialogModel model;  // busy, downloading, cancelling and what the controls show

    UpdateDialogState() = default;
    UpdateDialogState(const UpdateDialogState&) = delete;
    UpdateDialogState& operator=(const UpdateDialogState&) = delete;
    // Stops and joins the worker before the members go, so that an
    // uncommitted prepared update runs its abandon path.
    ~UpdateDialogState() {
        cancelRequested = true;
        if (worker.joinable()) worker.join();
    }
};

void showError(HWND owner, const std::string& text) {
    MessageBoxW(owner, widen(text).c_str(), L"tavrin update error", MB_OK | MB_ICONERROR);
}

void applyView(UpdateDialogState& state) {
    const UpdateDialogView& view = state.model.view();
    HWND dialog = state.dialog;
    SetDlgItemTextW(dialog, statusId, widen(view.status).c_str());
    SetDlgItemTextW(dialog, actionId, widen(view.actionText).c_str());
    EnableWindow(GetDlgItem(dialog, actionId), view.actionEnabled);
    EnableWindow(GetDlgItem(dialog, pageId), view.pageEnabled);
    SetDlgItemTextW(dialog, IDCANCEL, widen(view.closeText).c_str());
    EnableWindow(GetDlgItem(dialog, IDCANCEL), view.closeEnabled);
}

void setMarquee(HWND dialog, bool on) {
    HWND progress = GetDlgItem(dialog, progressId);
    const LONG_PTR style = GetWindowLongPtrW(progress, GWL_STYLE);
    if (on) {
        SetWindowLongPtrW(progress, GWL_STYLE, style | PBS_MARQUEE);
        SendMessageW(progress, PBM_SETMARQUEE, TRUE, 30);
    } else {
        SendMessageW(progress, PBM_SETMARQUEE, FALSE, 0);
    }
}

void updateWorkerMain(UpdateDialogState* state, bool download) {
    try {
        if (download) {
            state->pending = prepareUpdate(*state->release, state->exePath, state->restartCommand,
                                           state->workingDirectory, state->cancelRequested, state->downloadedBytes);
        } else {
            state->release = findRelease(state->cancelRequested);
        }
    } catch (const std::runtime_error& error) {
        state->errorText = error.what();
    } catch (const nlohmann::json::exception& error) {
        state->errorText = error.what();  // the library's own text, as for any failure of the query
    } catch (...) {
        state->errorText = "Unexpected update failure. The installed executable was left unchanged.";
    }
    PostMessageW(state->dialog, updateDoneMessage, 0, 0);
}

void startUpdateWork(UpdateDialogState& state, bool download) {
    state.errorText.clear();
    state.cancelRequested = false;
    state.downloadedBytes = 0;
    state.worker = std::thread(updateWorkerMain, &state, download);
    state.model.workStarted(download);
    applyView(state);
    setMarquee(state.dialog, true);
    SetTimer(state.dialog, progressTimerId, 100, nullptr);
}

DWORD CALLBACK streamReleaseNotes(DWORD_PTR cookie, LPBYTE buffer, LONG capacity, LONG* written) {
    std::int32_t count = 0;
    const std::uint32_t result = releaseNotesStreamIn(cookie, buffer, capacity, &count);
    *written = count;
    return result;
}

void showReleaseNotes(HWND dialog, const Release& release) {
    const std::string rtf = releaseNotesRtf(release);
    HWND notes = GetDlgItem(dialog, notesId);
    SendMessageW(notes, EM_EXLIMITTEXT, 0, 0x1000000);
    SendMessageW(notes, EM_AUTOURLDETECT, TRUE, 0);
    SendMessageW(notes, EM_SETEVENTMASK, 0, ENM_LINK);
    RtfStreamCookie cookie{rtf.data(), rtf.size()};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    stream.pfnCallback = streamReleaseNotes;
    SendMessageW(notes, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    if (stream.dwError != 0) throw std::runtime_error("Cannot format the release notes.");
    CHARRANGE start{0, 0};
    SendMessageW(notes, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    SendMessageW(notes, EM_SCROLLCARET, 0, 0);
}

void centreOnOwner(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT ownerRect{};
    RECT dialogRect{};
    if (owner == nullptr || !GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &dialogRect)) return;
    const int width = dialogRect.right - dialogRect.left;
    const int height = dialogRect.bottom - dialogRect.top;
    const int left = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
    const int top = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void onLinkClicked(HWND dialog, const ENLINK& link) {
    const LONG length = link.chrg.cpMax - link.chrg.cpMin;
    if (link.msg != WM_LBUTTONUP || length <= 0 || length >= maxLinkLength) return;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    TEXTRANGEW range{link.chrg, text.data()};
    const LRESULT copied = SendMessageW(GetDlgItem(dialog, notesId), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    openWebLink(dialog, text);
}

void onWorkDone(UpdateDialogState& state) {
    state.worker.join();
    KillTimer(state.dialog, progressTimerId);
    setMarquee(state.dialog, false);
    const Release* release = state.release ? &*state.release : nullptr;
    const UpdateDialogEnd end = state.model.workFinished(state.errorText, state.pending != nullptr, release);
    if (end == UpdateDialogEnd::Cancel) {
        EndDialog(state.dialog, IDCANCEL);
        return;
    }
    if (end == UpdateDialogEnd::Ok) {
        EndDialog(state.dialog, IDOK);
        return;
    }
    if (!state.errorText.empty()) {
        applyView(state);
        showError(state.dialog, state.errorText);
        return;
    }
    if (release != nullptr) showReleaseNotes(state.dialog, *release);
    applyView(state);
}

void onProgressTimer(UpdateDialogState& state) {
    if (!state.model.downloading() || !state.release) return;
    const bool wasMarquee = state.model.view().marquee;
    state.model.progressTick(state.downloadedBytes.load(), &*state.release);
    if (state.model.view().marquee) return;
    HWND progress = GetDlgItem(state.dialog, progressId);
    if (wasMarquee) {
        SendMessageW(progress, PBM_SETMARQUEE, FALSE, 0);
        SetWindowLongPtrW(progress, GWL_STYLE, GetWindowLongPtrW(progress, GWL_STYLE) & ~static_cast<LONG_PTR>(PBS_MARQUEE));
        SendMessageW(progress, PBM_SETRANGE32, 0, 1000);
    }
    SendMessageW(progress, PBM_SETPOS, state.model.view().progress, 0);
    SetDlgItemTextW(state.dialog, statusId, widen(state.model.view().status).c_str());
}

void onCloseRequested(UpdateDialogState& state) {
    if (state.model.closeRequested() == UpdateDialogEnd::Cancel) {
        EndDialog(state.dialog, IDCANCEL);
        return;
    }
    state.cancelRequested = true;
    applyView(state);
}

INT_PTR handleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<UpdateDialogState*>(lParam);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        state->dialog = dialog;
        centreOnOwner(dialog);
        SendMessageW(dialog, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(applicationIconId))));
        // DialogBox shows the dialog only once its message queue first runs
        // empty; a check that fails before that would put its error box up
        // over an invisible dialog, which then stays hidden until the box is
        // answered. Shown now, the dialog is always behind its error box.
        ShowWindow(dialog, SW_SHOWNORMAL);
        startUpdateWork(*state, false);
        return TRUE;
    }
    auto* state = reinterpret_cast<UpdateDialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (state == nullptr) return FALSE;
    switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom != notesId || header->code != EN_LINK) return FALSE;
            onLinkClicked(dialog, *reinterpret_cast<const ENLINK*>(lParam));
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case pageId:
                    if (state->model.busy() || !state->release) return FALSE;
                    openWebLink(dialog, toWindows(utf8ToWide(state->release->htmlUrl)));
                    return TRUE;
                case actionId:
                    if (state->model.busy()) return FALSE;
                    startUpdateWork(*state, state->release.has_value());
                    return TRUE;
                case IDCANCEL:
                    onCloseRequested(*state);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            onCloseRequested(*state);
            return TRUE;
        case WM_TIMER:
            if (wParam == progressTimerId) onProgressTimer(*state);
            return TRUE;
        case updateDoneMessage:
            onWorkDone(*state);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK updateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return handleDialogMessage(dialog, message, wParam, lParam);
    } catch (const std::exception& error) {
        showError(dialog, error.what());
        auto* state = reinterpret_cast<UpdateDialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        if (state == nullptr || !state->model.busy()) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
}

std::wstring restartCommandLine() {
    std::wstring command = keptRestartCommand ? toWindows(*keptRestartCommand) : std::wstring(GetCommandLineW());
    int count = 0;
    LocalMemory arguments(reinterpret_cast<HLOCAL>(CommandLineToArgvW(command.c_str(), &count)));
    if (!arguments) throw makeWindowsError("Cannot preserve the restart arguments", GetLastError());
    // The program alone would show the launcher again: start the game directly.
    if (count == 1) command += L" !";
    return command;
}

std::wstring currentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, directory.data());
    if (length == 0 || length >= size) throw makeWindowsError("Cannot read the working directory", GetLastError());
    directory.resize(length);
    return directory;
}

}  // namespace

void openWebLink(HWND owner, std::wstring_view url) {
    if (url.substr(0, 8) != L"https://" && url.substr(0, 7) != L"http://") {
        throw std::runtime_error("Only web links can be opened from release notes.");
    }
    const std::wstring text(url);
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        throw std::runtime_error("Windows could not open the default browser (ShellExecute " + std::to_string(result) +
                                 ").");
    }
}

void openProjectPage(HWND owner) {
    try {
        openWebLink(owner, toWindows(utf8ToWide(projectPageUrl)));
    } catch (const std::exception& error) {
        MessageBoxW(owner, widen(error.what()).c_str(), L"tavrin", MB_OK | MB_ICONERROR);
    }
}

void showUpdateDialog(HWND owner) {
    LoadedLibrary richEdit(LoadLibraryExW(L"Msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!richEdit) {
        MessageBoxW(owner, L"Windows Rich Edit could not be loaded.", L"tavrin update error", MB_OK | MB_ICONERROR);
        return;
    }
    try {
        // The progress bar's window class.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        UpdateDialogState state;
        state.exePath = runningExecutablePath();
        state.restartCommand = restartCommandLine();
        state.workingDirectory = currentDirectory();
        const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(updateDialogId), owner,
                                               updateDialogProc, reinterpret_cast<LPARAM>(&state));
        if (result == -1) throw makeWindowsError("Cannot create the update dialog", GetLastError());
        if (result == IDOK && state.pending) {
            checkWindowsCall(SetEvent(state.pending->goEvent.get()), "Cannot commit the prepared update");
            if (PostMessageW(owner, WM_CLOSE, 0, 0)) {
                state.pending->committed = true;
            } else {
                const DWORD error = GetLastError();
                SetEvent(state.pending->cancelEvent.get());
                throw makeWindowsError("Cannot request the game's normal shutdown", error);
            }
        }
    } catch (const std::exception& error) {
        showError(owner, error.what());
    }
}

}  // namespace tavrin
