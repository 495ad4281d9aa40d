#pragma once
// The tools window: one top-level window owned by the main window, with the
// tabs "Asset Browser", "VDX Info" and "Cursors". Main thread only.

#include <windows.h>

namespace tavrin {

inline constexpr wchar_t toolsWindowClassName[] = L"tavrinToolsClass";

// Opens the window centred on `parent`, or brings the open one forward.
void openToolsWindow(HWND parent);
// Destroys the window without the autosave gate (program shutdown).
void destroyToolsWindow();
// Called by the message pump before translation: true when the tools window
// consumed the message (its keyboard navigation and F11 full screen).
bool toolsPreTranslate(MSG* message);
// The window, or null when it is closed.
HWND toolsWindow();

}  // namespace tavrin
