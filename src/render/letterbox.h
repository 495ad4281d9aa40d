#pragma once
// Where the game picture lands in the window: scaled by the same factor in
// both directions, centred, with black bars where the aspects differ.

#include <cstdint>

namespace tavrin {

struct BlitTarget {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    bool clearBars = false;  // the rectangle leaves part of the image uncovered
    bool operator==(const BlitTarget&) const = default;
};

// The rectangle a picture of pictureWidth x pictureHeight covers in an image
// of imageWidth x imageHeight. In the raycast view the picture covers the whole
// image; in the 2-D view it is scaled by min(W / w, H / h) (single precision),
// truncated, at least 1 x 1, and centred.
BlitTarget letterboxTarget(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t pictureWidth,
                           std::uint32_t pictureHeight, bool raycastActive);

}  // namespace tavrin
