#pragma once
// The tools window's Cursors page: whether ROB.HVB is in the data root, and
// the button that exports its cursor animations as PNG images. Main thread
// only.

#include <windows.h>

#include <vector>

#include "tools/assets/win32/tools_frame.h"

namespace tavrin {

// Creates the page text and the (disabled) extract button, hidden.
void createCursorPage(ToolsFrame& frame);
// The controls in creation order, and one of them by id (null for others).
std::vector<HWND> cursorPageControls();
HWND cursorPageControl(int id);
// Checks the data root for ROB.HVB again (each time the tab is selected).
void refreshCursorPage();
// Command 1041 (the extraction); false for other ids.
bool onCursorPageCommand(int id);
// Forgets the page's handles (window teardown).
void destroyCursorPage();

}  // namespace tavrin
