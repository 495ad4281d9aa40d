#include "tools/assets/win32/file_dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "core/win32/wide_text.h"

namespace tavrin {

std::string chooseFileToOpen(HWND owner, const wchar_t* filter, const wchar_t* title) {
    std::array<wchar_t, 260> buffer{};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return {};
    return narrow(buffer.data());
}

std::filesystem::path chooseFileToSave(HWND owner, const std::wstring& filter, const std::wstring& title,
                                       const std::wstring& initialName, const std::wstring& defaultExtension) {
    std::array<wchar_t, 260> buffer{};
    std::wmemcpy(buffer.data(), initialName.c_str(), std::min<std::size_t>(initialName.size(), buffer.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return {};
    return std::filesystem::path(buffer.data());
}

std::filesystem::path browseForFolder(HWND owner) {
    // The new dialog style needs COM on this thread; a thread that has it
    // already keeps its own apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = L"Select a folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::filesystem::path chosen;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
        std::array<wchar_t, MAX_PATH> path{};
        if (SHGetPathFromIDListW(list, path.data())) chosen = std::filesystem::path(path.data());
        CoTaskMemFree(list);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

}  // namespace tavrin
