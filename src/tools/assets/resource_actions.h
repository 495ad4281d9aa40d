#pragma once
// What the asset browser does with a resource outside the tree: saving its
// stored bytes to a file, the texts around handing it to the VDX Info page,
// and the Cursors page's check for the cursor archive and its export.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/assets/asset_browser.h"

namespace tavrin {

// The save dialog's settings for an entry: filter pairs separated by NULs
// (ending in two), title, default extension (empty for none).
struct ResourceSaveDialog {
    std::u16string filter;
    std::u16string title;
    std::u16string defaultExtension;
    std::string initialName;  // at most 259 bytes
};
ResourceSaveDialog resourceSaveDialog(const AssetBrowser& browser, std::uint64_t index);

// Copies the entry's stored bytes from its archive into `output` in pieces of
// 64 KiB. Returns the status text "Saved original NAME bytes."; throws "Cannot
// open " + archive path, "Cannot create the selected output file.", "The HVB
// resource ended unexpectedly." or "Writing the selected output file failed.";
// what was written before a failure stays.
std::string copyResourceToFile(const AssetEntry& entry, const std::filesystem::path& output);

// The status text for an entry that is not a VDX.
std::string notAVdxResourceText(const AssetEntry& entry);

// The Cursors page: its text and whether Extract is enabled.
struct CursorPageState {
    std::string text;
    bool extractEnabled = false;
};
inline constexpr char cursorPageInitialText[] = "Checking for ROB.HVB...";
// Looks for ROB.HVB in the data root (any case).
CursorPageState cursorPageState();
// Runs the export into the current folder; "Extraction complete!" or
// "Error: " and the message.
std::string extractCursorsFromDataRoot();

}  // namespace tavrin
