#include "video/cursors.h"

#include <stdexcept>
#include <string>

namespace tavrin {

const std::array<CursorBlobRow, 9> cursorBlobTable = {{
    {0x00000, 0}, {0x0182F, 2}, {0x03B6D, 1}, {0x050CC, 0}, {0x06E79, 0},
    {0x0825D, 0}, {0x096D7, 3}, {0x0A455, 5}, {0x0A776, 4},
}};

const std::array<CursorKindRow, 11> cursorKindTable = {{
    {3, 0}, {5, 0}, {4, 0}, {3, 0}, {1, 2}, {0, 0}, {2, 1}, {6, 3}, {7, 5}, {8, 4}, {8, 6},
}};

int currentCursorKind = defaultCursorKind;

bool stepCursorAnimation(std::uint8_t& currentFrame, std::uint8_t frameCount, std::uint64_t& lastTick,
                         std::uint64_t now) {
    if (now < lastTick || now - lastTick < cursorFrameMilliseconds) return false;
    if (frameCount > 1) currentFrame = static_cast<std::uint8_t>((currentFrame + 1) % frameCount);
    lastTick = now;
    return true;
}

std::vector<std::uint8_t> decompressCursorBlob(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> output;
    output.reserve(8192);
    std::size_t p = 0;
    bool finished = false;
    while (!finished && p < input.size()) {
        const std::uint8_t flags = input[p++];
        for (int bit = 0; bit < 8 && !finished; ++bit) {
            if (flags & (1u << bit)) {
                if (p < input.size()) {
                    output.push_back(input[p++]);
                } else {
                    finished = true;
                }
                continue;
            }
            if (input.size() - p < 2) {
                finished = true;
                continue;
            }
            const std::uint8_t c = input[p];
            const std::uint8_t b = input[p + 1];
            p += 2;
            if (c == 0 && b == 0) {
                finished = true;
                continue;
            }
            const std::size_t length = (b & 0x0F) + 3u;
            const std::size_t offset = (static_cast<std::size_t>(b >> 4) << 8) | c;
            if (offset == 0 || offset > output.size()) {
                throw std::runtime_error("Invalid offset: " + std::to_string(offset));
            }
            // One byte at a time: a distance shorter than the length repeats.
            for (std::size_t i = 0; i < length; ++i) output.push_back(output[output.size() - offset]);
        }
    }
    return output;
}

std::span<const std::uint8_t> cursorBlobSpan(std::span<const std::uint8_t> archive, std::size_t blob) {
    if (blob >= cursorBlobTable.size() || cursorBlobTable[blob].offset >= archive.size()) {
        throw std::runtime_error("Cursor blob is outside ROB.HVB");
    }
    return archive.subspan(cursorBlobTable[blob].offset);
}

CursorImage decodeCursorBlob(std::span<const std::uint8_t> blob) {
    const std::vector<std::uint8_t> data = decompressCursorBlob(blob);
    if (data.size() < 5) throw std::runtime_error("Decompressed data too small for header");
    CursorImage image;
    image.width = data[0];
    image.height = data[1];
    image.frameCount = data[2];
    if (image.width == 0 || image.height == 0 || image.frameCount == 0) {
        throw std::runtime_error("Cursor dimensions and frame count must be nonzero");
    }
    const std::size_t count = std::size_t{image.width} * image.height * image.frameCount;
    if (data.size() - 5 < count) throw std::runtime_error("Decompressed data too small for pixels");
    image.pixels.assign(data.begin() + 5, data.begin() + 5 + static_cast<std::ptrdiff_t>(count));
    return image;
}

std::span<const std::uint8_t> cursorPalette(std::span<const std::uint8_t> archive, std::size_t palette) {
    if (archive.size() < cursorPaletteBlockBytes) return {};
    const std::size_t start = archive.size() - cursorPaletteBlockBytes + cursorPaletteBytes * palette;
    if (start + cursorPaletteBytes > archive.size()) return {};
    return archive.subspan(start, cursorPaletteBytes);
}

std::vector<std::uint8_t> cursorFrameToRgba(const CursorImage& image, std::size_t frame,
                                            std::span<const std::uint8_t> palette) {
    if (frame >= image.frameCount) throw std::runtime_error("Frame index out of bounds");
    const std::size_t area = std::size_t{image.width} * image.height;
    if (area == 0 || image.pixels.size() / area <= frame) throw std::runtime_error("Cursor frame pixels are truncated");
    std::vector<std::uint8_t> rgba(area * 4);
    const std::uint8_t* source = image.pixels.data() + frame * area;
    for (std::size_t i = 0; i < area; ++i) {
        const std::size_t index = source[i] & 0x1F;
        if (3 * index + 2 >= palette.size()) {
            throw std::runtime_error("Palette index out of bounds: " + std::to_string(index));
        }
        rgba[i * 4 + 0] = palette[3 * index];
        rgba[i * 4 + 1] = palette[3 * index + 1];
        rgba[i * 4 + 2] = palette[3 * index + 2];
        rgba[i * 4 + 3] = index == 0 ? 0 : 255;
    }
    return rgba;
}

std::vector<std::uint8_t> scaleRgbaNearest(std::span<const std::uint8_t> rgba, int width, int height, int newWidth,
                                           int newHeight) {
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 ||
        rgba.size() < std::size_t(width) * std::size_t(height) * 4) {
        return {};
    }
    std::vector<std::uint8_t> out(std::size_t(newWidth) * std::size_t(newHeight) * 4);
    for (int y = 0; y < newHeight; ++y) {
        const std::size_t sy = std::size_t(height) * std::size_t(y) / std::size_t(newHeight);
        for (int x = 0; x < newWidth; ++x) {
            const std::size_t sx = std::size_t(width) * std::size_t(x) / std::size_t(newWidth);
            const std::uint8_t* from = rgba.data() + (sy * std::size_t(width) + sx) * 4;
            std::uint8_t* to = out.data() + (std::size_t(y) * std::size_t(newWidth) + std::size_t(x)) * 4;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = from[3];
        }
    }
    return out;
}

int scaledCursorSide(int side, float scale) {
    const float product = static_cast<float>(side) * scale;
    // Also keeps a NaN or enormous scale from reaching the integer cast.
    if (!(product > 1.0f)) return 1;
    if (product >= 4096.0f) return 4096;
    return static_cast<int>(product);
}

void decodeCursorKinds(std::span<const std::uint8_t> archive, std::vector<DecodedCursor>& out) {
    out.assign(cursorKindTable.size(), DecodedCursor{});
    for (std::size_t kind = 0; kind < cursorKindTable.size(); ++kind) {
        const CursorKindRow row = cursorKindTable[kind];
        DecodedCursor& cursor = out[kind];
        cursor.image = decodeCursorBlob(cursorBlobSpan(archive, row.blob));
        const std::span<const std::uint8_t> palette = cursorPalette(archive, row.palette);
        cursor.rgbaFrames.resize(cursor.image.frameCount);
        for (std::size_t frame = 0; frame < cursor.image.frameCount; ++frame) {
            cursor.rgbaFrames[frame] = cursorFrameToRgba(cursor.image, frame, palette);
        }
    }
}

}  // namespace tavrin
