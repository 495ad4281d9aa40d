#pragma once
// The tools window's VDX Info page: one VDX from a file or an archive entry,
// its header, its chunks in three sortable lists, the palette, the frames in
// a scaled preview with playback and sound, mask painting and PNG export.
// Main thread only; no C++ exception leaves these functions: a failure goes
// to the page's status line.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/rl_index.h"
#include "tools/assets/win32/tools_frame.h"

namespace tavrin {

// Registers the two panel classes and creates the page's controls, hidden.
void createVdxInfoPage(ToolsFrame& frame);
// The controls (for showing and hiding), and one of them by id (null for
// other ids).
std::vector<HWND> vdxInfoControls();
HWND vdxInfoControl(int id);
// Repaints the palette and frame panels (after a layout or when shown).
void invalidateVdxInfoPanels(bool erase);

// Loads an entry of the HVB archive `archive` into the page.
void loadVdxInfoFromArchive(const std::filesystem::path& archive, const RlEntry& entry);

// Commands 1021, 1038, 1039, 1042, 1043, 1045-1051; false for other ids.
bool onVdxInfoCommand(int id);
// Row selection and column sorts of the chunk lists; none for other
// notifications.
std::optional<LRESULT> onVdxInfoNotify(const NMHDR& header);
// The playback and mask autosave timers; false for other timers.
bool onVdxInfoTimer(UINT_PTR id);
// Owner drawing of the background swatch; false for other items.
bool drawVdxInfoItem(const DRAWITEMSTRUCT& item);
// The mask autosave that gates closing the window: false keeps it open.
bool vdxInfoAllowsClose();
// Shows an error of the tools window on the page's status line.
void showVdxInfoError(const std::string& message);
// Saves the masks once more, stops playback and lets go of the video
// (window teardown); the view settings and the sort stay for a later window.
void destroyVdxInfoPage();

}  // namespace tavrin
