#pragma once
// Where the script editor's preview draws: the game's 640x480 screen fitted
// into the pane at 4:3, and game rectangles mapped into it.

#include <cstdint>

#include "tools/script/qsx_analyser.h"

namespace tavrin {

struct QsxPaneRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const QsxPaneRect&, const QsxPaneRect&) = default;
};

// The largest 4:3 rectangle centred in a pane of width x height.
QsxPaneRect fitGameRect(int width, int height);

// A game rectangle (x1, y1)-(x2, y2) mapped into the fitted rectangle.
QsxPaneRect gameToClient(const QsxPaneRect& fitted, int x1, int y1, int x2, int y2);

// A hotspot's inclusive extents as the exclusive pane rectangle drawn for it.
QsxPaneRect hotspotPaneRect(const QsxPaneRect& fitted, const QsxHotspot& hotspot);

// The game rows a video of this height covers: 80 to 400 for the game's
// 320-row videos, the whole screen otherwise.
struct QsxGameRows {
    int top = 0;
    int bottom = 480;
};
QsxGameRows videoGameRows(int videoHeight);

}  // namespace tavrin
