#pragma once
// The tools window's Asset Browser page: its controls, the tree and details
// list over the browser's model, context menus, saving a resource and
// handing a VDX to the VDX Info page. Main thread only.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "tools/assets/win32/tools_frame.h"

namespace tavrin {

// Creates the page's controls, hidden, as children of the tools window.
void createAssetBrowserPage(ToolsFrame& frame);
// The controls in creation order (for showing and hiding), and one of them
// by id (the "Filter:" label under its layout slot; null for other ids).
std::vector<HWND> assetBrowserControls();
HWND assetBrowserControl(int id);

// Lists the archives of `folder` and fills the tree; a failure goes to the
// status line.
void scanAssetFolderInWindow(const std::filesystem::path& folder);
// Notifications of the tree (1007) and the details list (1005); none for
// other controls.
std::optional<LRESULT> onAssetBrowserNotify(const NMHDR& header);
// Commands 1003, 1004 (EN_CHANGE) and 1008; false for other ids.
bool onAssetBrowserCommand(int id, int code);
// Forgets the page's handles, the tree and the entries (window teardown).
void destroyAssetBrowserPage();

}  // namespace tavrin
