#include "bmp_picture.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavrin::testing {

namespace {

std::uint32_t readLe(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    if (at + size > bytes.size()) throw std::runtime_error("the picture is truncated");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t rowStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

}  // namespace

Picture readBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') throw std::runtime_error(path + " is no BMP file");
    const std::uint32_t offset = readLe(bytes, 10, 4);
    const auto width = static_cast<std::int32_t>(readLe(bytes, 18, 4));
    const auto rawHeight = static_cast<std::int32_t>(readLe(bytes, 22, 4));
    if (readLe(bytes, 28, 2) != 24 || readLe(bytes, 30, 4) != 0) throw std::runtime_error(path + " is not 24-bit RGB");
    if (width <= 0 || width > 8192 || rawHeight == 0 || rawHeight > 8192 || rawHeight < -8192) {
        throw std::runtime_error(path + " has an unlikely size");
    }
    const bool bottomUp = rawHeight > 0;
    Picture picture;
    picture.width = width;
    picture.height = bottomUp ? rawHeight : -rawHeight;
    const std::size_t stride = rowStride(width);
    if (offset + stride * picture.height > bytes.size()) throw std::runtime_error(path + " is truncated");
    picture.pixels.resize(static_cast<std::size_t>(width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const std::size_t row = offset + stride * (bottomUp ? picture.height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &bytes[row + static_cast<std::size_t>(x) * 3];
            picture.pixels[static_cast<std::size_t>(y) * width + x] = PixelRgb{p[2], p[1], p[0]};
        }
    }
    return picture;
}

void writeBmp(const std::string& path, const Picture& picture) {
    const std::size_t stride = rowStride(picture.width);
    std::vector<std::uint8_t> bytes(54 + stride * picture.height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLe(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    putLe(bytes, 10, 54, 4);
    putLe(bytes, 14, 40, 4);
    putLe(bytes, 18, static_cast<std::uint32_t>(picture.width), 4);
    putLe(bytes, 22, static_cast<std::uint32_t>(-picture.height), 4);  // top row first
    putLe(bytes, 26, 1, 2);
    putLe(bytes, 28, 24, 2);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const PixelRgb p = picture.at(x, y);
            std::uint8_t* out = &bytes[54 + stride * y + static_cast<std::size_t>(x) * 3];
            out[0] = static_cast<std::uint8_t>(p.b);
            out[1] = static_cast<std::uint8_t>(p.g);
            out[2] = static_cast<std::uint8_t>(p.r);
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tavrin::testing
