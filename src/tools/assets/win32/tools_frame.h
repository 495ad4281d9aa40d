#pragma once
// What a page of the tools window may ask of the frame that holds it. The
// frame creates every page with itself as this interface; a page includes
// this header, never the frame's.

#include <windows.h>

#include <filesystem>

#include "core/rl_index.h"

namespace tavrin {

// The tab indexes of the pages.
enum class ToolsPage : int { AssetBrowser = 0, VdxInfo = 1, Cursors = 2 };

class ToolsFrame {
public:
    // The tools window: parent of every page's controls, owner of their
    // dialogs, menus and timers.
    virtual HWND window() const = 0;
    // Loads an entry of the HVB archive `archive` into the VDX Info page and
    // shows that page (also when the load failed: its status line says why).
    virtual void openInVdxInfo(const std::filesystem::path& archive, const RlEntry& entry) = 0;

protected:
    ~ToolsFrame() = default;
};

}  // namespace tavrin
