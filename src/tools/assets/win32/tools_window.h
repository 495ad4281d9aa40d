#pragma once
// The tools window: one top-level window owned by the main window, with the
// tabs "Asset Browser", "VDX Info" and "Cursors". Main thread only.

#include <windows.h>

#include <filesystem>
#include <string>

#include "core/rl_index.h"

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

// Selects a tab of the window and shows its page (0 Asset Browser, 1 VDX
// Info, 2 Cursors).
void selectToolsTab(int page);

// The HVB archive whose entries loadVdxInfoFromArchive reads (the asset
// browser sets it when it opens an entry).
void setVdxInfoArchivePath(const std::string& path);
// Loads an entry of that archive into the VDX Info page.
void loadVdxInfoFromArchive(const RlEntry& entry);

// The system's open-file dialog ("" when cancelled); `filter` holds pairs of
// description and pattern separated by NULs.
std::string chooseFileToOpen(HWND owner, const wchar_t* filter, const wchar_t* title);
// The system's folder picker (empty when cancelled).
std::filesystem::path browseForFolder(HWND owner);

}  // namespace tavrin
