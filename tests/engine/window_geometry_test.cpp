#include "engine/window_geometry.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

const std::vector<MonitorEntry> twoMonitors = {
    {1, 0, 0, 1920, 1080, true},
    {2, 1920, -200, 3200, 824, false},
};

TEST(ChooseMonitor, NumberWinsOverPrimaryAndPrimaryIsTheFallback) {
    EXPECT_EQ(chooseMonitor(twoMonitors, 2)->number, 2);
    EXPECT_EQ(chooseMonitor(twoMonitors, 1)->number, 1);
    EXPECT_EQ(chooseMonitor(twoMonitors, 7)->number, 1);
    const std::vector<MonitorEntry> primarySecond = {{1, 0, 0, 800, 600, false}, {2, 800, 0, 1600, 600, true}};
    EXPECT_EQ(chooseMonitor(primarySecond, 1)->number, 1);
    EXPECT_EQ(chooseMonitor(primarySecond, 9)->number, 2);
    const std::vector<MonitorEntry> noPrimary = {{1, 0, 0, 800, 600, false}};
    EXPECT_FALSE(chooseMonitor(noPrimary, 3).has_value());
    EXPECT_FALSE(chooseMonitor({}, 1).has_value());
}

TEST(ValidClientWidth, EvenAndWithinWhatCanBePresented) {
    const struct {
        std::int64_t configured;
        int width;
    } cases[] = {{640, 640},  {641, 642},     {1280, 1280},   {0, 640},
                 {-7, 640},   {639, 640},     {16383, 16384}, {16385, 16384},
                 {1LL << 40, 16384}, {-(1LL << 40), 640}};
    for (const auto& c : cases) EXPECT_EQ(validClientWidth(c.configured), c.width) << c.configured;
}

TEST(ClampedStartPosition, KeepsAHundredPixelsInsideTheMonitor) {
    const MonitorEntry monitor{1, 100, 50, 2020, 1130, true};
    const WindowPosition far = clampedStartPosition(monitor, 5000, -20);
    EXPECT_EQ(far.x, 100 + 1820);
    EXPECT_EQ(far.y, 50);
    const MonitorEntry tiny{1, 0, 0, 80, 60, true};
    const WindowPosition p = clampedStartPosition(tiny, 30, 30);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

// A frame of 16 pixels across and 59 down (caption and menu).
constexpr int refW = 656;
constexpr int refH = 379;

TEST(KeepAspectWhileSizing, WidthFollowsThePointerAndHeightFollowsTheWidth) {
    WindowRect r{100, 100, 100 + 1296, 100 + 200};
    keepAspectWhileSizing(sizingBottomRight, r, refW, refH);
    EXPECT_EQ(r, (WindowRect{100, 100, 1396, 100 + 640 + 59}));

    WindowRect top{100, 100, 1396, 900};
    keepAspectWhileSizing(sizingTopRight, top, refW, refH);
    EXPECT_EQ(top, (WindowRect{100, 900 - 699, 1396, 900}));
}

TEST(KeepAspectWhileSizing, NeverNarrowerThanASixHundredFortyClient) {
    WindowRect left{500, 100, 1000, 400};  // 500 wide, dragged from the left
    keepAspectWhileSizing(sizingLeft, left, refW, refH);
    EXPECT_EQ(left, (WindowRect{1000 - refW, 100, 1000, 100 + refH}));

    WindowRect right{500, 100, 700, 400};
    keepAspectWhileSizing(sizingBottomLeft + 1, right, refW, refH);  // bottom-right
    EXPECT_EQ(right, (WindowRect{500, 100, 500 + refW, 100 + refH}));
}

TEST(KeepAspectWhileSizing, DraggingOnlyTopOrBottomChangesNothing) {
    WindowRect r{0, 0, 1296, 699};
    WindowRect dragged = r;
    dragged.bottom = 900;
    keepAspectWhileSizing(sizingBottom, dragged, refW, refH);
    EXPECT_EQ(dragged, r);
    dragged = r;
    dragged.top = -300;
    keepAspectWhileSizing(sizingTop, dragged, refW, refH);
    EXPECT_EQ(dragged, r);
}

TEST(FullscreenTarget, RulesInOrder) {
    const WindowRect second{1920, -200, 3200, 824};
    const WindowRect first{0, 0, 1920, 1080};
    EXPECT_EQ(fullscreenTarget(twoMonitors, 2, first, 1), second);                   // pending display
    EXPECT_EQ(fullscreenTarget(twoMonitors, 5, second, 1), second);                  // pending unknown: nearest
    EXPECT_EQ(fullscreenTarget(twoMonitors, 0, WindowRect{1, 2, 3, 4}, 2), second);  // display key
    const std::vector<MonitorEntry> noPrimary = {{1, 10, 10, 20, 20, false}};
    EXPECT_EQ(fullscreenTarget(noPrimary, 0, std::nullopt, 4), (WindowRect{10, 10, 20, 20}));  // first entry
}

TEST(FullscreenTarget, EmptyMonitorListNeverUsesAMissingEntry) {
    EXPECT_EQ(fullscreenTarget({}, 1, WindowRect{0, 0, 1024, 768}, 1), (WindowRect{0, 0, 1024, 768}));
    EXPECT_FALSE(fullscreenTarget({}, 0, std::nullopt, 1).has_value());
    EXPECT_FALSE(fullscreenTarget({}, 0, WindowRect{0, 0, 0, 0}, 1).has_value());
}

TEST(StorableWindowPosition, MinimisedPositionIsNeverStored) {
    const WindowRect monitor{0, 0, 1920, 1080};
    EXPECT_TRUE(isStorableWindowPosition({100, 100, 756, 479}, monitor));
    EXPECT_TRUE(isStorableWindowPosition({-300, -20, 356, 359}, monitor));  // partly off screen
    EXPECT_FALSE(isStorableWindowPosition({-32000, -32000, -31840, -31972}, monitor));
    EXPECT_FALSE(isStorableWindowPosition({1920, 0, 2576, 379}, monitor));
}

}  // namespace
}  // namespace tavrin
