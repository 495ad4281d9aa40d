#pragma once
// The main window's menu bar and its dialogs (About, Config).

#include <windows.h>

namespace tavrin {

// Builds a new menu bar and attaches it; the bar it replaces is destroyed.
void initMenu(HWND window);
// Every WM_COMMAND of the main window. Always 0.
LRESULT handleMenuCommand(HWND window, WPARAM wParam);

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tavrin
