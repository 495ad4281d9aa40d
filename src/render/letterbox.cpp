#include "render/letterbox.h"

#include <algorithm>

namespace tavrin {

BlitTarget letterboxTarget(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t pictureWidth,
                           std::uint32_t pictureHeight, bool raycastActive) {
    const auto W = static_cast<std::int32_t>(std::min<std::uint32_t>(imageWidth, 0x7FFFFFFF));
    const auto H = static_cast<std::int32_t>(std::min<std::uint32_t>(imageHeight, 0x7FFFFFFF));
    if (raycastActive || pictureWidth == 0 || pictureHeight == 0) return BlitTarget{0, 0, W, H, false};

    const float scale = std::min(static_cast<float>(imageWidth) / static_cast<float>(pictureWidth),
                                 static_cast<float>(imageHeight) / static_cast<float>(pictureHeight));
    const auto scaled = [](std::uint32_t size, float factor) {
        const float value = static_cast<float>(size) * factor;
        if (!(value < 2147483647.0f)) return std::int32_t{0x7FFFFFFF};
        return std::max(std::int32_t{1}, static_cast<std::int32_t>(value));
    };
    const std::int32_t dw = scaled(pictureWidth, scale);
    const std::int32_t dh = scaled(pictureHeight, scale);
    const std::int32_t x0 = (W - dw) / 2;
    const std::int32_t y0 = (H - dh) / 2;
    return BlitTarget{x0, y0, x0 + dw, y0 + dh, dw != W || dh != H};
}

}  // namespace tavrin
