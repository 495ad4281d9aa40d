// The cursor archive's LZSS variant and blob decoder on any bytes: an error
// or a picture whose frames all convert.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "video/cursors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavrin::CursorImage image;
    try {
        image = tavrin::decodeCursorBlob(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (image.pixels.size() != std::size_t{image.width} * image.height * image.frameCount) std::abort();
    const std::vector<std::uint8_t> palette(96, 0x5A);
    try {
        for (std::size_t frame = 0; frame < image.frameCount; ++frame) {
            if (tavrin::cursorFrameToRgba(image, frame, palette).size() != std::size_t{image.width} * image.height * 4) {
                std::abort();
            }
        }
    } catch (const std::runtime_error&) {
        std::abort();
    }
    return 0;
}
