#pragma once
// The debug console's overlay window: a layered, click-through popup over
// the main window's client area, painted in software.

#include <windows.h>

namespace tavrin {

inline constexpr wchar_t consoleOverlayClassName[] = L"tavrinConsoleOverlay";
inline constexpr UINT_PTR consoleCaretTimerId = 49252;
inline constexpr UINT consoleRepaintMessage = 0x8064;

// Throws "Failed to create the in-game console overlay" when the window
// cannot be made.
void createConsoleOverlay(HWND mainWindow);
void destroyConsoleOverlay();
void fitConsoleOverlay();

}  // namespace tavrin
