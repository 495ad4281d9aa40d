#include "engine/window_geometry.h"

#include <algorithm>

namespace tavrin {

std::optional<MonitorEntry> chooseMonitor(const std::vector<MonitorEntry>& monitors, std::int64_t display) {
    std::optional<MonitorEntry> chosen;
    for (const MonitorEntry& entry : monitors) {
        if (entry.number == display) return entry;
        if (!chosen && entry.primary) chosen = entry;
    }
    return chosen;
}

int validClientWidth(std::int64_t configured) {
    std::int64_t width = std::clamp<std::int64_t>(configured, minimumClientWidth, maximumClientWidth);
    if (width % 2 != 0) width += 1;
    return static_cast<int>(width);
}

namespace {

// x and y relative to the monitor, each kept from its lowest value to 100
// pixels inside the monitor's right or bottom edge, as a screen position.
WindowPosition positionOnMonitor(const MonitorEntry& monitor, std::int64_t x, std::int64_t y, std::int64_t minX) {
    const std::int64_t maxX = std::max(0, (monitor.right - monitor.left) - 100);
    const std::int64_t maxY = std::max(0, (monitor.bottom - monitor.top) - 100);
    return {static_cast<int>(monitor.left + std::clamp<std::int64_t>(x, minX, maxX)),
            static_cast<int>(monitor.top + std::clamp<std::int64_t>(y, 0, maxY))};
}

}  // namespace

WindowPosition clampedStartPosition(const MonitorEntry& monitor, std::int64_t x, std::int64_t y) {
    return positionOnMonitor(monitor, x, y, 0);
}

WindowPosition reachableStartPosition(const MonitorEntry& monitor, std::int64_t x, std::int64_t y, int windowWidth) {
    return positionOnMonitor(monitor, x, y, std::min<std::int64_t>(0, 100 - std::int64_t{windowWidth}));
}

WindowRect windowRectForDpiChange(const WindowRect& suggested, const WindowFrame& frameAtNewDpi) {
    const int clientWidth = validClientWidth(suggested.width() - frameAtNewDpi.width());
    const int clientHeight = clientWidth / 2;
    return {suggested.left, suggested.top, suggested.left + clientWidth + frameAtNewDpi.width(),
            suggested.top + clientHeight + frameAtNewDpi.height()};
}

WindowRect workspaceToScreen(const WindowRect& workspace, const WindowRect& monitor, const WindowRect& workArea) {
    const int dx = workArea.left - monitor.left;
    const int dy = workArea.top - monitor.top;
    return {workspace.left + dx, workspace.top + dy, workspace.right + dx, workspace.bottom + dy};
}

void keepAspectWhileSizing(int edge, WindowRect& proposed, int referenceOuterWidth, int referenceOuterHeight) {
    const int frameWidth = referenceOuterWidth - 640;
    const int frameHeight = referenceOuterHeight - 320;
    const bool leftEdge = edge == sizingLeft || edge == sizingTopLeft || edge == sizingBottomLeft;
    const bool topEdge = edge == sizingTop || edge == sizingTopLeft || edge == sizingTopRight;
    if (proposed.width() < referenceOuterWidth) {
        if (leftEdge) {
            proposed.left = proposed.right - referenceOuterWidth;
        } else {
            proposed.right = proposed.left + referenceOuterWidth;
        }
    }
    const int clientWidth = proposed.width() - frameWidth;
    const int clientHeight = clientWidth / 2;
    const int outerHeight = clientHeight + frameHeight;
    if (topEdge) {
        proposed.top = proposed.bottom - outerHeight;
    } else {
        proposed.bottom = proposed.top + outerHeight;
    }
}

std::optional<WindowRect> fullscreenTarget(const std::vector<MonitorEntry>& monitors, int pending,
                                           const std::optional<WindowRect>& nearest, std::int64_t display) {
    if (pending != 0) {
        for (const MonitorEntry& entry : monitors) {
            if (entry.number == pending) return monitorRect(entry);
        }
    }
    if (nearest) {
        for (const MonitorEntry& entry : monitors) {
            if (monitorRect(entry) == *nearest) return monitorRect(entry);
        }
    }
    if (auto chosen = chooseMonitor(monitors, display)) return monitorRect(*chosen);
    if (!monitors.empty()) return monitorRect(monitors.front());
    // No list at all: the monitor the window is on is still a sound target.
    if (nearest && nearest->width() > 0 && nearest->height() > 0) return nearest;
    return std::nullopt;
}

bool isStorableWindowPosition(const WindowRect& window, const WindowRect& monitor) {
    // Any overlap with the monitor the position is taken relative to.
    return window.right > monitor.left && window.left < monitor.right && window.bottom > monitor.top &&
           window.top < monitor.bottom;
}

}  // namespace tavrin
