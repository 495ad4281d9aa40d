#include "engine/window_geometry.h"

#include <cstdint>
#include <limits>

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

TEST(ReachableStartPosition, KeepsTheCaptionAndAHundredPixelsOfTheWindowOnTheMonitor) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    const MonitorEntry monitor{1, 100, 50, 2020, 1130, true};  // 1920 x 1080
    const MonitorEntry leftOfPrimary{2, -1920, -200, 0, 880, false};
    const MonitorEntry tiny{1, 0, 0, 80, 60, true};
    const struct {
        const MonitorEntry& monitor;
        std::int64_t x;
        std::int64_t y;
        int width;
        int left;
        int top;
    } cases[] = {
        {monitor, 100, 100, 640, 200, 150},               // where the player left it: unchanged
        {monitor, -50, 20, 640, 50, 70},                  // partly off the left edge: unchanged
        {monitor, -540, 0, 640, -440, 50},                // 100 pixels still on the monitor
        {monitor, -5000, -20, 640, -440, 50},             // pulled back; the caption below the top
        {monitor, -5000, 0, 1280, 100 - 1180, 50},        // a wider window may hang further out
        {monitor, 5000, 5000, 640, 100 + 1820, 50 + 980}, // 100 pixels inside the right and bottom
        {monitor, big, small, 640, 100 + 1820, 50},
        {monitor, small, big, 640, -440, 50 + 980},
        {leftOfPrimary, 100, 100, 640, -1820, -100},
        {tiny, 30, 30, 640, 0, 0},
        {tiny, -30, 30, 640, -30, 0},
    };
    for (const auto& c : cases) {
        const WindowPosition p = reachableStartPosition(c.monitor, c.x, c.y, c.width);
        EXPECT_EQ(p.x, c.left) << c.x << ", " << c.y << " width " << c.width;
        EXPECT_EQ(p.y, c.top) << c.x << ", " << c.y << " width " << c.width;
    }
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

// Frames as a per-monitor aware window has them at 96 and at 144 DPI.
constexpr WindowFrame frameAt96{8, 51, 8, 8};
constexpr WindowFrame frameAt144{11, 75, 11, 11};

TEST(WindowRectForDpiChange, KeepsTheCornerAndATwoToOneClientInsideTheNewFrame) {
    // 640 x 320 at 96 DPI moved to a 144 DPI monitor: the system suggests the
    // outer rectangle scaled by 1.5, which the thicker frame leaves 962 wide.
    const WindowRect grown = windowRectForDpiChange({300, 200, 300 + 984, 200 + 569}, frameAt144);
    EXPECT_EQ(grown, (WindowRect{300, 200, 300 + 962 + 22, 200 + 481 + 86}));
    EXPECT_EQ((grown.width() - frameAt144.width()) / 2, grown.height() - frameAt144.height());

    // The same window measured with the old frame would be 968 wide: the DPI
    // of the frame is what decides the client size.
    EXPECT_EQ(windowRectForDpiChange({300, 200, 300 + 984, 200 + 569}, frameAt96).width(), 968 + 16);

    // Back to 96 DPI: 1.5 times smaller again.
    EXPECT_EQ(windowRectForDpiChange({-1500, 40, -1500 + 978, 40 + 491}, frameAt96),
              (WindowRect{-1500, 40, -1500 + 962 + 16, 40 + 481 + 59}));
}

TEST(WindowRectForDpiChange, NeverNarrowerThanASixHundredFortyClient) {
    // A 640 client moved from 144 to 96 DPI would shrink to about 427.
    const WindowRect shrunk = windowRectForDpiChange({0, 0, 442, 252}, frameAt96);
    EXPECT_EQ(shrunk, (WindowRect{0, 0, 640 + 16, 320 + 59}));
    // An odd width left inside the frame is made even, so the height is half.
    EXPECT_EQ(windowRectForDpiChange({0, 0, 16 + 1001, 600}, frameAt96), (WindowRect{0, 0, 16 + 1002, 501 + 59}));
}

TEST(WorkspaceToScreen, ShiftsByWhereTheWorkAreaStarts) {
    const WindowRect placement{100, 50, 756, 429};
    const struct {
        const char* taskbar;
        WindowRect monitor;
        WindowRect workArea;
        WindowRect screen;
    } cases[] = {
        {"none", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {100, 50, 756, 429}},
        {"bottom", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {100, 50, 756, 429}},
        {"right", {0, 0, 1920, 1080}, {0, 0, 1860, 1080}, {100, 50, 756, 429}},
        {"left", {0, 0, 1920, 1080}, {60, 0, 1920, 1080}, {160, 50, 816, 429}},
        {"top", {0, 0, 1920, 1080}, {0, 40, 1920, 1080}, {100, 90, 756, 469}},
        {"top of a second monitor", {1920, -200, 3200, 824}, {1920, -170, 3200, 824}, {100, 80, 756, 459}},
    };
    for (const auto& c : cases) EXPECT_EQ(workspaceToScreen(placement, c.monitor, c.workArea), c.screen) << c.taskbar;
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
