#include "tools/assets/tools_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrin {
namespace {

constexpr std::array<float, 5> defaultRatios = {0.43f, 0.24f, 0.76f, 0.40f, 0.30f};
constexpr std::array<bool, 5> verticalBars = {true, false, false, true, true};

}  // namespace

int scaleForDpi(int n, unsigned dpi) {
    // MulDiv: the product in 64 bits, divided with rounding half away from zero.
    const std::int64_t product = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(dpi);
    const std::int64_t half = 48;
    return static_cast<int>(product >= 0 ? (product + half) / 96 : -((-product + half) / 96));
}

float defaultSplitterRatio(int index) { return defaultRatios.at(static_cast<std::size_t>(index)); }

std::array<ToolsSplitter, 5> defaultToolsSplitters() {
    std::array<ToolsSplitter, 5> splitters{};
    for (std::size_t i = 0; i < splitters.size(); ++i) {
        splitters[i].vertical = verticalBars[i];
        splitters[i].ratio = defaultRatios[i];
    }
    return splitters;
}

std::vector<ToolsPlacement> layoutToolsWindow(int cw, int ch, unsigned dpi, std::array<ToolsSplitter, 5>& splitters) {
    std::vector<ToolsPlacement> out;
    if (cw < 1 || ch < 1) return out;
    auto s = [dpi](int n) { return scaleForDpi(n, dpi); };
    const int M = s(8), G = s(6), H = s(24), L = s(18);
    const int W = std::max(1, cw - 2 * M);
    const int T = M + H + G;
    const int B = std::max(T + H, ch - M - L);
    const int P = T + H + L + 2 * G;
    const int Q = B - G;

    auto place = [&out](int id, int x, int y, int width, int height) {
        out.push_back({id, x, y, std::max(1, width), std::max(1, height)});
    };
    auto placeSplitter = [&](int index, ToolsRect track, int minBefore, int minAfter) {
        ToolsSplitter& splitter = splitters[static_cast<std::size_t>(index)];
        splitter.track = track;
        const int start = splitter.vertical ? track.left : track.top;
        const int length = splitter.vertical ? track.width() : track.height();
        const int avail = std::max(0, length - G);
        const int lo = std::min(minBefore, avail / 2);
        const int hi = std::max(lo, avail - std::min(minAfter, avail / 2));
        const int pos = std::clamp(static_cast<int>(static_cast<float>(avail) * splitter.ratio), lo, hi);
        splitter.bar = track;
        if (splitter.vertical) {
            splitter.bar.left = start + pos;
            splitter.bar.right = start + pos + G;
        } else {
            splitter.bar.top = start + pos;
            splitter.bar.bottom = start + pos + G;
        }
        return start + pos;
    };

    place(toolsTabControlId, M, M, W, H);

    // Asset Browser.
    place(toolsFolderFieldId, M, T, W - s(112) - G, H);
    place(toolsBrowseFolderId, cw - M - s(112), T, s(112), H);
    place(toolsFilterLabelSlot, M, T + H + G, s(42), H);
    place(toolsFilterFieldId, M + s(46), T + H + G, W - s(206), H);
    place(toolsOpenInVdxInfoId, cw - M - s(154), T + H + G, s(154), H);
    place(toolsBrowserStatusId, M, B, W, L);
    const int treeTop = T + 2 * (H + G);
    const int x4 = placeSplitter(4, {M, treeTop, cw - M, B - G}, s(180), s(320));
    place(toolsAssetTreeId, M, treeTop, x4 - M, B - G - treeTop);
    place(toolsDetailsListId, x4 + G, treeTop, cw - M - x4 - G, B - G - treeTop);

    // Cursors.
    place(cursorsTextId, M, T, W, 2 * H);
    place(cursorsExtractId, M, T + 2 * H + G, s(132), H);

    // VDX Info.
    place(vdxSourceFieldId, M, T, W - s(80) - G, H);
    place(vdxBrowseId, cw - M - s(80), T, s(80), H);
    place(vdxHeaderLineId, M, T + H + G, W, L);
    place(vdxStatusLineId, M, B, W, L);
    const int x0 = placeSplitter(0, {M, P, cw - M, Q}, s(320), s(280));
    const int LW = x0 - M;
    const int RX = x0 + G;
    const int RW = cw - M - RX;
    const int y1 = placeSplitter(1, {M, P, x0, Q - s(160)}, s(90), s(80));
    const int y2 = placeSplitter(2, {M, y1 + G, x0, Q}, s(115), s(85));
    place(vdxBitmapLabelId, M, P, LW, L);
    place(vdxDimensionsLineId, M, P + L, LW, L);
    place(vdxBitmapListId, M, P + 2 * L, LW, y1 - P - 2 * L);
    const int x3 = placeSplitter(3, {M, y1 + G, x0, y2}, s(124), s(150));
    place(vdxPaletteLabelId, M, y1 + G, x3 - M, L);
    place(vdxPalettePanelId, M, y1 + G + L, x3 - M, y2 - y1 - G - L);
    place(vdxDeltaLabelId, x3 + G, y1 + G, x0 - x3 - G, L);
    place(vdxDeltaListId, x3 + G, y1 + G + L, x0 - x3 - G, y2 - y1 - G - L);
    place(vdxAudioLabelId, M, y2 + G, LW, L);
    place(vdxAudioLineId, M, y2 + G + L, LW, L);
    place(vdxAudioListId, M, y2 + G + 2 * L, LW, Q - y2 - G - 2 * L);
    place(vdxPreviewLabelId, RX, P, s(58), H);
    place(vdxAlphaModeId, RX + s(60), P, s(108), H);
    place(vdxBackgroundId, RX + s(170), P, H, H);
    const int BX = RX + s(170) + H + G;
    place(vdxBrushId, BX, P, s(58), H);
    place(vdxBrushSizeId, BX + s(62), P, s(62), H);
    place(vdxResetBrushId, BX + s(128), P, s(90), H);
    place(vdxFramePanelId, RX, P + H + G, RW, Q - P - L - 3 * H - 3 * G);
    const int bw = std::min(s(78), (RW - 3 * G) / 4);
    const int buttons[] = {vdxPreviousId, vdxPlayId, vdxStopId, vdxNextId};
    for (int i = 0; i < 4; ++i) place(buttons[i], RX + i * (bw + G), Q - L - 2 * H - G, bw, H);
    place(vdxSaveFrameId, RX, Q - L - H, (RW - G) / 2, H);
    place(vdxDumpPngsId, RX + (RW + G) / 2, Q - L - H, (RW - G) / 2, H);
    place(vdxFrameLabelId, RX, Q - L, RW, L);
    return out;
}

std::optional<int> hitTestSplitter(const std::array<ToolsSplitter, 5>& splitters, int page, int x, int y) {
    int first = 0, last = -1;
    if (page == 0) first = last = 4;
    if (page == 1) last = 3;
    for (int i = first; i <= last; ++i) {
        if (splitters[static_cast<std::size_t>(i)].bar.contains(x, y)) return i;
    }
    return std::nullopt;
}

float dragSplitterRatio(const ToolsSplitter& splitter, int x, int y, unsigned dpi) {
    const ToolsRect& track = splitter.track;
    const int length = splitter.vertical ? track.width() : track.height();
    const int avail = length - scaleForDpi(6, dpi);
    if (avail <= 0) return splitter.ratio;
    const int offset = splitter.vertical ? x - track.left : y - track.top;
    return std::clamp(static_cast<float>(offset) / static_cast<float>(avail), 0.0f, 1.0f);
}

ToolsRect splitterGrip(const ToolsSplitter& splitter, unsigned dpi) {
    ToolsRect grip = splitter.bar;
    const int offset = scaleForDpi(2, dpi);
    if (splitter.vertical) {
        grip.left = splitter.bar.left + offset;
        grip.right = grip.left + offset;
    } else {
        grip.top = splitter.bar.top + offset;
        grip.bottom = grip.top + offset;
    }
    return grip;
}

}  // namespace tavrin
