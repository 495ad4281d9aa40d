#pragma once
// The Check-for-Updates dialog and the project's web page, as the main
// menu opens them (Help > Check for Updates, Help > GitHub).

#include <windows.h>

#include <string_view>

namespace tavrin {

// The window message the worker posts when it has finished (both parameters 0).
inline constexpr UINT updateDoneMessage = WM_APP + 0x1E1;

// Runs the modal dialog with `owner` (the main window). When a prepared
// update is committed, the owner receives WM_CLOSE and the helper replaces
// the executable once the game has exited. Reports every failure itself in
// a message box and never throws.
void showUpdateDialog(HWND owner);

// Opens the project's page in the default browser; a failure shows a box.
void openProjectPage(HWND owner);

// Opens an http or https address with the shell; throws "Only web links can
// be opened from release notes." for anything else, and "Windows could not
// open the default browser (ShellExecute N)." when the shell fails.
void openWebLink(HWND owner, std::wstring_view url);

}  // namespace tavrin
