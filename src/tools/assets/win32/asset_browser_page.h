#pragma once
// The tools window's Asset Browser and Cursors pages: their controls, the
// tree and details list over the browser's model, context menus, saving,
// handing a VDX to the VDX Info page, and the cursor export. Main thread only.

#include <windows.h>

#include <filesystem>
#include <vector>

namespace tavrin {

// Creates the pages' controls, hidden, as children of the tools window.
void createAssetBrowserPage(HWND window);
void createCursorPage(HWND window);
// The controls of each page in creation order (for showing and hiding).
std::vector<HWND> assetBrowserControls();
std::vector<HWND> cursorPageControls();
// A control of either page by id (the "Filter:" label under its layout slot).
HWND assetPageControl(int id);

// Lists the archives of `folder` and fills the tree; a failure goes to the
// status line.
void scanAssetFolderInWindow(const std::filesystem::path& folder);
LRESULT onAssetTreeNotify(const NMHDR& header);
void showCopyValueMenu();
// Commands 1003, 1004 (EN_CHANGE), 1008 and 1041; false for other ids.
bool onAssetPageCommand(int id, int code);
void refreshCursorPage();
// Forgets the pages' handles, the tree and the entries (window teardown).
void destroyAssetPages();

}  // namespace tavrin
