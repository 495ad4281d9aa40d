#pragma once
// Where every control of the tools window goes for a client size and DPI,
// with the five splitter bars that divide its two resizable pages. Pure
// arithmetic: the window code moves the controls to these rectangles.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

struct ToolsRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct ToolsSplitter {
    ToolsRect bar;
    ToolsRect track;
    bool vertical = true;
    float ratio = 0.5f;
};

// Splitters 0-3 divide the VDX Info page, 4 the Asset Browser.
std::array<ToolsSplitter, 5> defaultToolsSplitters();
float defaultSplitterRatio(int index);

// Control ids. The "Filter:" label has no id of its own in the window; it is
// placed under toolsFilterLabelSlot.
enum ToolsControlId : int {
    toolsTabControlId = 1001,
    toolsFolderFieldId = 1002,
    toolsBrowseFolderId = 1003,
    toolsFilterFieldId = 1004,
    toolsDetailsListId = 1005,
    toolsBrowserStatusId = 1006,
    toolsAssetTreeId = 1007,
    toolsOpenInVdxInfoId = 1008,
    toolsFilterLabelSlot = 1009,
    vdxSourceFieldId = 1020,
    vdxBrowseId = 1021,
    vdxHeaderLineId = 1023,
    vdxBitmapLabelId = 1024,
    vdxDimensionsLineId = 1025,
    vdxBitmapListId = 1026,
    vdxDeltaLabelId = 1027,
    vdxDeltaListId = 1028,
    vdxAudioLabelId = 1029,
    vdxAudioLineId = 1030,
    vdxAudioListId = 1031,
    vdxStatusLineId = 1032,
    vdxPaletteLabelId = 1033,
    vdxPalettePanelId = 1034,
    vdxPreviewLabelId = 1035,
    vdxFramePanelId = 1036,
    vdxPreviousId = 1038,
    vdxPlayId = 1039,
    cursorsTextId = 1040,
    cursorsExtractId = 1041,
    vdxStopId = 1042,
    vdxNextId = 1043,
    vdxFrameLabelId = 1044,
    vdxAlphaModeId = 1045,
    vdxBackgroundId = 1046,
    vdxSaveFrameId = 1047,
    vdxDumpPngsId = 1048,
    vdxBrushId = 1049,
    vdxBrushSizeId = 1050,
    vdxResetBrushId = 1051,
};

struct ToolsPlacement {
    int id = 0;
    int x = 0, y = 0, width = 1, height = 1;
};

// MulDiv(n, dpi, 96), rounded as the system rounds.
int scaleForDpi(int n, unsigned dpi);

// Every control's place (width and height at least 1); also stores each
// splitter's track and bar. Empty when the client area is empty.
std::vector<ToolsPlacement> layoutToolsWindow(int clientWidth, int clientHeight, unsigned dpi,
                                              std::array<ToolsSplitter, 5>& splitters);

// The splitter under a client point on a page (0 Asset Browser, 1 VDX Info,
// 2 Cursors), in index order.
std::optional<int> hitTestSplitter(const std::array<ToolsSplitter, 5>& splitters, int page, int x, int y);

// The ratio a drag to the cursor gives (unchanged when the track is too short).
float dragSplitterRatio(const ToolsSplitter& splitter, int x, int y, unsigned dpi);

// The grip line of a bar: s(2) thick, s(2) from its leading edge.
ToolsRect splitterGrip(const ToolsSplitter& splitter, unsigned dpi);

}  // namespace tavrin
