#include <gtest/gtest.h>

#include <map>

#include "tools/assets/tools_layout.h"

namespace tavrin {
namespace {

std::map<int, ToolsPlacement> layoutById(int width, int height, unsigned dpi, std::array<ToolsSplitter, 5>& splitters) {
    std::map<int, ToolsPlacement> byId;
    for (const ToolsPlacement& p : layoutToolsWindow(width, height, dpi, splitters)) byId[p.id] = p;
    return byId;
}

TEST(ToolsLayout, ScalesWithTheDpi) {
    EXPECT_EQ(scaleForDpi(760, 144), 1140);
    EXPECT_EQ(scaleForDpi(560, 144), 840);
    EXPECT_EQ(scaleForDpi(8, 144), 12);
    EXPECT_EQ(scaleForDpi(8, 96), 8);
    EXPECT_EQ(scaleForDpi(9, 120), 11);  // 11.25
    EXPECT_EQ(scaleForDpi(6, 120), 8);   // 7.5 rounds up
}

TEST(ToolsLayout, PlacesTheVdxInfoPageAt96Dpi) {
    auto splitters = defaultToolsSplitters();
    auto at = layoutById(1034, 541, 96, splitters);
    // M 8, G 6, H 24, L 18; T 38; B 515; P 92; Q 509.
    const ToolsPlacement tab = at[toolsTabControlId];
    EXPECT_EQ(tab.x, 8);
    EXPECT_EQ(tab.y, 8);
    EXPECT_EQ(tab.width, 1018);
    EXPECT_EQ(tab.height, 24);
    EXPECT_EQ(at[vdxStatusLineId].y, 515);
    // Splitter 0 over (8, 92, 1026, 509): avail 1012, 0.43 -> 435.
    EXPECT_EQ(splitters[0].bar.left, 8 + 435);
    EXPECT_EQ(splitters[0].bar.right, 8 + 435 + 6);
    EXPECT_EQ(splitters[0].bar.top, 92);
    EXPECT_EQ(splitters[0].bar.bottom, 509);
    const int x0 = 443;
    EXPECT_EQ(at[vdxBitmapListId].width, x0 - 8);
    EXPECT_EQ(at[vdxFramePanelId].x, x0 + 6);
    EXPECT_EQ(at[vdxFramePanelId].y, 92 + 24 + 6);
    EXPECT_EQ(at[vdxFramePanelId].width, 1026 - (x0 + 6));
    EXPECT_EQ(at[vdxFramePanelId].height, 509 - 92 - 18 - 72 - 18);
    EXPECT_EQ(at[vdxPlayId].x, x0 + 6 + 78 + 6);
    EXPECT_EQ(at[vdxPlayId].width, 78);
    EXPECT_EQ(at[vdxFrameLabelId].y, 509 - 18);
    // Splitter 1 over (8, 92, 443, 349): avail 251, 0.24 -> 60, raised to its minimum of 90.
    EXPECT_EQ(splitters[1].bar.top, 92 + 90);
    EXPECT_EQ(at[vdxBitmapListId].height, 182 - 92 - 36);
}

TEST(ToolsLayout, MinimumSizeAt144Dpi) {
    auto splitters = defaultToolsSplitters();
    auto at = layoutById(1140, 840, 144, splitters);
    EXPECT_EQ(at[toolsTabControlId].x, 12);
    EXPECT_EQ(at[toolsTabControlId].y, 12);
    EXPECT_EQ(at[vdxBrowseId].width, 120);
    for (int i = 0; i < 5; ++i) {
        const ToolsSplitter& s = splitters[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.vertical ? s.bar.width() : s.bar.height(), 9) << i;
    }
}

TEST(ToolsLayout, ATinyWindowKeepsEveryControlAndBarInRange) {
    for (const unsigned dpi : {96u, 144u}) {
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {40, 30}, {300, 200}, {700, 500}}) {
            auto splitters = defaultToolsSplitters();
            splitters[0].ratio = 1.0f;
            splitters[3].ratio = 0.0f;
            const auto placements = layoutToolsWindow(w, h, dpi, splitters);
            ASSERT_FALSE(placements.empty());
            for (const ToolsPlacement& p : placements) {
                EXPECT_GE(p.width, 1) << p.id << " at " << w << "x" << h;
                EXPECT_GE(p.height, 1) << p.id << " at " << w << "x" << h;
            }
            const int G = scaleForDpi(6, dpi);
            for (const ToolsSplitter& s : splitters) {
                const int start = s.vertical ? s.track.left : s.track.top;
                const int length = s.vertical ? s.track.width() : s.track.height();
                const int avail = std::max(0, length - G);
                const int pos = (s.vertical ? s.bar.left : s.bar.top) - start;
                EXPECT_GE(pos, 0);
                EXPECT_LE(pos, avail);
                EXPECT_EQ(s.vertical ? s.bar.width() : s.bar.height(), G);
            }
        }
    }
    auto splitters = defaultToolsSplitters();
    EXPECT_TRUE(layoutToolsWindow(0, 100, 96, splitters).empty());
}

TEST(ToolsLayout, SplittersAreHitOnTheirPageDraggedAndReset) {
    auto splitters = defaultToolsSplitters();
    layoutToolsWindow(1034, 541, 96, splitters);
    const ToolsSplitter& bar0 = splitters[0];
    EXPECT_EQ(hitTestSplitter(splitters, 1, bar0.bar.left, bar0.bar.top + 5), 0);
    EXPECT_FALSE(hitTestSplitter(splitters, 2, bar0.bar.left, bar0.bar.top + 5).has_value());
    EXPECT_NE(hitTestSplitter(splitters, 0, bar0.bar.left, bar0.bar.top + 5), 0);
    const ToolsSplitter& bar4 = splitters[4];
    EXPECT_EQ(hitTestSplitter(splitters, 0, bar4.bar.left + 1, bar4.bar.top + 1), 4);
    EXPECT_NE(hitTestSplitter(splitters, 1, bar4.bar.left + 1, bar4.bar.top + 1), 4);

    // Drags clamp to 0..1 of the track less the bar.
    EXPECT_FLOAT_EQ(dragSplitterRatio(bar0, bar0.track.left + 506, 0, 96), 0.5f);
    EXPECT_FLOAT_EQ(dragSplitterRatio(bar0, bar0.track.left - 50, 0, 96), 0.0f);
    EXPECT_FLOAT_EQ(dragSplitterRatio(bar0, 5000, 0, 96), 1.0f);
    ToolsSplitter collapsed = bar0;
    collapsed.track.right = collapsed.track.left + 6;
    EXPECT_FLOAT_EQ(dragSplitterRatio(collapsed, 500, 0, 96), bar0.ratio);
    EXPECT_FLOAT_EQ(defaultSplitterRatio(2), 0.76f);

    const ToolsRect grip = splitterGrip(bar0, 96);
    EXPECT_EQ(grip.left, bar0.bar.left + 2);
    EXPECT_EQ(grip.width(), 2);
    EXPECT_EQ(grip.height(), bar0.bar.height());
}

}  // namespace
}  // namespace tavrin
