#pragma once
// The system's file and folder pickers as the tools window uses them: UTF-16
// at the call, UTF-8 or paths to the caller. An empty result is a cancel.

#include <windows.h>

#include <filesystem>
#include <string>

namespace tavrin {

// The open-file dialog owned by `owner`: `filter` holds pairs of description
// and pattern separated by NULs; a path of at most 260 characters that must
// exist. Returns the path as UTF-8, "" when cancelled.
std::string chooseFileToOpen(HWND owner, const wchar_t* filter, const wchar_t* title);

// The save-file dialog owned by `owner`, proposing `initialName` (cut to 259
// characters), asking before it overwrites. `title` and `defaultExtension`
// may be empty (the system's title, no extension added).
std::filesystem::path chooseFileToSave(HWND owner, const std::wstring& filter, const std::wstring& title,
                                       const std::wstring& initialName, const std::wstring& defaultExtension);

// The folder picker owned by `owner`, titled "Select a folder", file-system
// folders only; empty when cancelled or when the choice has no path.
std::filesystem::path browseForFolder(HWND owner);

}  // namespace tavrin
