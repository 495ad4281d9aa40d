#include "tools/script/qsx_preview_geometry.h"

#include <algorithm>

namespace tavrin {

QsxPaneRect fitGameRect(int width, int height) {
    int fw = width;
    int fh = width * 3 / 4;
    if (height < fh) {
        fh = height;
        fw = height * 4 / 3;
    }
    const int left = (width - fw) / 2;
    const int top = (height - fh) / 2;
    return {left, top, left + fw, top + fh};
}

QsxPaneRect gameToClient(const QsxPaneRect& r, int x1, int y1, int x2, int y2) {
    const auto mapX = [&](int x) { return r.left + (r.right - r.left) * x / 640; };
    const auto mapY = [&](int y) { return r.top + (r.bottom - r.top) * y / 480; };
    return {mapX(x1), mapY(y1), mapX(x2), mapY(y2)};
}

QsxPaneRect hotspotPaneRect(const QsxPaneRect& fitted, const QsxHotspot& h) {
    const int right = std::min(static_cast<int>(h.right) + 1, 0xFFFF);
    const int bottom = std::min(static_cast<int>(h.bottom) + 1, 0xFFFF);
    return gameToClient(fitted, h.left, h.top, right, bottom);
}

QsxGameRows videoGameRows(int videoHeight) {
    if (videoHeight == 320) return {80, 400};
    return {0, 480};
}

}  // namespace tavrin
