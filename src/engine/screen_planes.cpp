#include "engine/screen_planes.h"

#include "video/vdx_bitmap.h"

namespace tavrin {

void convertScreenToRgb(std::span<const std::uint8_t> indices, const std::array<std::uint8_t, 768>& palette,
                        std::vector<std::uint8_t>& rgb) {
    rgb.resize(indices.size() * 3);
    indicesToRgb(indices, palette, rgb);
}

}  // namespace tavrin
