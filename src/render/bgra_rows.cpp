#include "render/bgra_rows.h"

#include <cstring>

namespace tavrin {

void copyBgraRowsAsRgba(const std::uint8_t* source, std::uint64_t sourcePitch, std::uint8_t* destination,
                        std::uint64_t destinationPitch, std::uint32_t width, std::uint32_t height) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source + y * sourcePitch;
        std::uint8_t* out = destination + y * destinationPitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, in + std::uint64_t{x} * 4, 4);
            // Little-endian: blue in the low byte, red in the third.
            pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
            std::memcpy(out + std::uint64_t{x} * 4, &pixel, 4);
        }
    }
}

}  // namespace tavrin
