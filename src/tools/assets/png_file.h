#pragma once
// PNG files through libpng: the only place in the program that touches it.
// Writers take rows top to bottom, 1 byte per pixel (palette index), 3 (RGB)
// or 4 (RGBA); the reader turns any PNG into 8-bit RGBA. Failures are thrown
// as std::runtime_error with the final message.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

using RgbTriple = std::array<std::uint8_t, 3>;

// Indexed when the palette is not empty (it must then hold exactly 256
// entries and hasAlpha must be false), else RGBA when hasAlpha, else RGB.
void writePngWithPalette(const std::string& path, std::span<const std::uint8_t> pixels, std::int32_t width,
                         std::int32_t height, bool hasAlpha, std::span<const RgbTriple> palette);

// RGB (3 bytes per pixel) or RGBA (4 bytes per pixel).
void writePng(const std::string& path, std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
              bool hasAlpha);

// The bytes writePng would put in the file at path, made in memory so that
// several pictures can be compressed at once; failures are thrown with the
// texts writePng would give for that path. writePngBytes then writes them,
// removing a file it could not write whole, again with writePng's texts.
std::vector<std::uint8_t> encodePng(const std::string& path, std::span<const std::uint8_t> pixels,
                                    std::int32_t width, std::int32_t height, bool hasAlpha);
void writePngBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// Any PNG as width x height x 4 bytes R, G, B, A.
std::vector<std::uint8_t> readPngRgba(const std::string& path, std::int32_t& width, std::int32_t& height);

}  // namespace tavrin
