#pragma once
// The main window's geometry rules that do not need the window system: the
// monitor chosen for a display number, the window width taken from the
// configuration, the 2:1 sizing rule, the size after a change of DPI, the
// full-screen target and the way back from it.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/engine_state.h"

namespace tavrin {

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const WindowRect&) const = default;
};

inline WindowRect monitorRect(const MonitorEntry& entry) {
    return {entry.left, entry.top, entry.right, entry.bottom};
}

// The entry with the display number, else the first primary entry, else none.
std::optional<MonitorEntry> chooseMonitor(const std::vector<MonitorEntry>& monitors, std::int64_t display);

// The client width the window opens with. The picture is never shown narrower
// than 640 pixels (the sizing rule stops there too), a width beyond 16384 is
// no window any back end can present into, and the width is even so that the
// client height is exactly half of it.
inline constexpr int minimumClientWidth = 640;
inline constexpr int maximumClientWidth = 16384;
int validClientWidth(std::int64_t configured);

// The position a window that starts in full screen remembers for windowed
// use: x and y relative to the monitor, each kept 100 pixels inside it.
struct WindowPosition {
    int x = 0;
    int y = 0;
};
WindowPosition clampedStartPosition(const MonitorEntry& monitor, std::int64_t x, std::int64_t y);

// The screen position of a window that starts windowed at x and y relative to
// the monitor, kept where it can be reached: its top edge, which carries the
// caption it is dragged by, on the monitor (y from 0 to 100 pixels above the
// monitor's bottom) and at least 100 pixels of its width on it (x from 100
// minus the window's width to 100 pixels left of the monitor's right edge).
// A position the window was left in by the player is inside these bounds.
WindowPosition reachableStartPosition(const MonitorEntry& monitor, std::int64_t x, std::int64_t y, int windowWidth);

// The window's frame around its client area (borders, caption, menu bar) as
// the system measures it at the window's DPI: the frame of a per-monitor
// aware window grows on a monitor of more dots per inch.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return left + right; }
    int height() const { return top + bottom; }
};

// WM_DPICHANGED: the system suggests a rectangle scaled to the new DPI. The
// window takes its top-left corner and the client width it leaves inside the
// frame of the new DPI, kept as the window opens (at least 640, even), with a
// client area of exactly 2:1.
WindowRect windowRectForDpiChange(const WindowRect& suggested, const WindowFrame& frameAtNewDpi);

// A window placement's normal rectangle is in workspace coordinates, which
// start at the work area of the window's monitor: a taskbar at the top or
// left of that monitor shifts them. This gives the screen rectangle.
WindowRect workspaceToScreen(const WindowRect& workspace, const WindowRect& monitor, const WindowRect& workArea);

// WM_SIZING: adjusts the proposed outer rectangle in place for the dragged
// edge so the client area keeps 2:1 and is never narrower than 640.
// referenceOuter is the outer size of a 640 x 320 client area.
enum SizingEdge : int {
    sizingLeft = 1,
    sizingRight = 2,
    sizingTop = 3,
    sizingTopLeft = 4,
    sizingTopRight = 5,
    sizingBottom = 6,
    sizingBottomLeft = 7,
    sizingBottomRight = 8,
};
void keepAspectWhileSizing(int edge, WindowRect& proposed, int referenceOuterWidth, int referenceOuterHeight);

// The monitor rectangle that full screen covers. pending is the pending
// full-screen display (0 = none); nearest the rectangle of the monitor nearest
// to the window, when it could be read. None when nothing at all is known: the
// switch then does not happen.
std::optional<WindowRect> fullscreenTarget(const std::vector<MonitorEntry>& monitors, int pending,
                                           const std::optional<WindowRect>& nearest, std::int64_t display);

// A window position that may be stored: a minimised window reports a position
// far outside every monitor (-32000), which must never reach the configuration.
bool isStorableWindowPosition(const WindowRect& window, const WindowRect& monitor);

}  // namespace tavrin
