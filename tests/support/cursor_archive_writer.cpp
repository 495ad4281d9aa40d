#include "support/cursor_archive_writer.h"

#include <stdexcept>
#include <string>

namespace tavrin::testing {

std::vector<std::uint8_t> compressCursorLzss(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    std::size_t pos = 0;
    bool ended = false;
    while (!ended) {
        const std::size_t flagAt = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8; ++bit) {
            if (pos >= data.size()) {
                out.push_back(0);  // end marker: a reference with both bytes 0
                out.push_back(0);
                ended = true;
                break;
            }
            std::size_t bestLength = 0;
            std::size_t bestOffset = 0;
            const std::size_t window = pos < 4095 ? pos : 4095;
            for (std::size_t offset = 1; offset <= window; ++offset) {
                std::size_t length = 0;
                while (length < 18 && pos + length < data.size() &&
                       data[pos + length] == data[pos + length - offset]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestOffset = offset;
                }
            }
            if (bestLength >= 3) {
                out.push_back(static_cast<std::uint8_t>(bestOffset & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((bestOffset >> 8) << 4) | (bestLength - 3)));
                pos += bestLength;
            } else {
                out[flagAt] = static_cast<std::uint8_t>(out[flagAt] | (1u << bit));
                out.push_back(data[pos++]);
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> cursorBlobBytes(const CursorImage& image) {
    std::vector<std::uint8_t> bytes = {image.width, image.height, image.frameCount, 0xEE, 0xEE};
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    return bytes;
}

std::vector<std::uint8_t> writeCursorArchive(const std::array<CursorImage, 9>& images,
                                             const std::array<std::array<std::uint8_t, 96>, 7>& palettes) {
    std::vector<std::uint8_t> archive;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::vector<std::uint8_t> blob = compressCursorLzss(cursorBlobBytes(images[i]));
        const std::size_t at = cursorBlobTable[i].offset;
        archive.resize(at, 0);
        if (i + 1 < images.size() && at + blob.size() > cursorBlobTable[i + 1].offset) {
            throw std::runtime_error("cursor blob " + std::to_string(i) + " does not fit before the next one");
        }
        archive.insert(archive.end(), blob.begin(), blob.end());
    }
    for (const auto& palette : palettes) archive.insert(archive.end(), palette.begin(), palette.end());
    return archive;
}

CursorImage makeTestCursorImage(int blob, int width, int height, int frames) {
    CursorImage image;
    image.width = static_cast<std::uint8_t>(width);
    image.height = static_cast<std::uint8_t>(height);
    image.frameCount = static_cast<std::uint8_t>(frames);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A transparent border, a shape that moves with the frame.
                int index = 0;
                if (x > 0 && y > 0 && x + 1 < width && y + 1 < height) index = 1 + (x + y * 3 + f * 5 + blob * 7) % 31;
                const int noise = ((x * 13 + y * 7 + f) % 8) << 5;
                image.pixels.push_back(static_cast<std::uint8_t>(index | noise));
            }
        }
    }
    return image;
}

std::array<std::array<std::uint8_t, 96>, 7> makeTestCursorPalettes() {
    std::array<std::array<std::uint8_t, 96>, 7> palettes{};
    for (int p = 0; p < 7; ++p) {
        for (int i = 0; i < 32; ++i) {
            palettes[p][i * 3 + 0] = static_cast<std::uint8_t>(i * 8 + p);
            palettes[p][i * 3 + 1] = static_cast<std::uint8_t>(255 - i * 8 - p * 3);
            palettes[p][i * 3 + 2] = static_cast<std::uint8_t>(p * 36 + i);
        }
    }
    return palettes;
}

}  // namespace tavrin::testing
