#pragma once
// Making and showing the controls of a tools window page: every control is a
// child of the tools window itself, created hidden; the frame shows the
// controls of the page whose tab is selected and moves them in its layout.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// A hidden child control with the given id and the default GUI font (the
// frame later gives every child its scaled font). Null when it cannot be made.
HWND createPageControl(HWND parent, int id, const wchar_t* className, std::wstring_view text, DWORD style,
                       DWORD exStyle, int x = 0, int y = 0, int width = 1, int height = 1);

// Shows each control and brings it to the top of the z-order.
void showPageControls(const std::vector<HWND>& controls);
void hidePageControls(const std::vector<HWND>& controls);

// Sets a control's text from UTF-8; a null control is left alone.
void setControlText(HWND control, std::string_view text);

// Adds report-view columns (text, width in pixels) in order.
void addListColumns(HWND list, const std::vector<std::pair<std::wstring, int>>& columns);

}  // namespace tavrin
