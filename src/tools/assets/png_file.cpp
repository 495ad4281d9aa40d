#include "tools/assets/png_file.h"

#include <csetjmp>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include <png.h>

#include "core/utf8_path.h"

namespace tavrin {
namespace {

// fopen with a UTF-8 name: the wide call on Windows, so names outside the
// ANSI code page work.
std::FILE* openFile(const std::string& path, bool write) {
#ifdef _WIN32
    return _wfopen(pathFromUtf8(path).c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// Only a regular file is removed: a device such as NUL stays as it is.
void removeFile(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path file = pathFromUtf8(path);
    if (std::filesystem::is_regular_file(file, ignored)) std::filesystem::remove(file, ignored);
}

// A decoded picture larger than this is refused before its buffer is made:
// a few bytes of header must not be able to ask for many gigabytes.
constexpr std::uint64_t maxDecodedBytes = 1ull << 30;

// Where libpng's output goes: a file the caller opened, or memory.
struct PngOutput {
    std::FILE* file = nullptr;
    std::vector<std::uint8_t>* memory = nullptr;
};

void appendToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* memory = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        memory->insert(memory->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    // Outside the handler: the long jump must not leave a live exception.
    if (!stored) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// Checks the call, then compresses the picture into the output. Throws the
// final message; `failure` is the text of an error inside libpng.
void encodePicture(const PngOutput& output, std::span<const std::uint8_t> pixels, std::int32_t width,
                   std::int32_t height, bool hasAlpha, std::span<const RgbTriple> palette, const std::string& failure) {
    const bool indexed = !palette.empty();
    const std::size_t bytesPerPixel = indexed ? 1 : hasAlpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
    }
    png_color plte[256] = {};
    if (indexed) {
        for (std::size_t i = 0; i < 256; ++i) {
            plte[i].red = palette[i][0];
            plte[i].green = palette[i][1];
            plte[i].blue = palette[i][2];
        }
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) throw std::runtime_error("png_create_write_struct failed");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("png_create_info_struct failed");
    }
    // Nothing with a destructor is created between here and the last libpng
    // call, so the long jump back skips no cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(failure);
    }
    if (output.file != nullptr) {
        png_init_io(png, output.file);
    } else {
        png_set_write_fn(png, output.memory, appendToMemory, flushNothing);
    }
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    const int colourType = indexed ? PNG_COLOR_TYPE_PALETTE : hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) png_set_PLTE(png, info, plte, 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

std::FILE* openPngForWriting(const std::string& path) {
    std::FILE* file = openFile(path, true);
    if (file == nullptr) throw std::runtime_error("Cannot open PNG: " + path);
    return file;
}

// Closes a PNG written whole; one that could not be closed is removed.
void finishPng(std::FILE* file, const std::string& path) {
    if (std::fclose(file) != 0) {
        removeFile(path);
        throw std::runtime_error("Cannot finish PNG: " + path);
    }
}

void checkCall(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height, bool hasAlpha,
               std::span<const RgbTriple> palette) {
    const bool indexed = !palette.empty();
    const std::size_t bytesPerPixel = indexed ? 1 : hasAlpha ? 4 : 3;
    bool valid = width > 0 && height > 0;
    if (valid && indexed) valid = palette.size() == 256 && !hasAlpha;
    if (valid) {
        valid = static_cast<std::size_t>(width) <=
                std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height) / bytesPerPixel;
    }
    if (valid) {
        valid = pixels.size() == bytesPerPixel * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    if (!valid) throw std::runtime_error("Invalid PNG geometry, pixel buffer or palette");
}

}  // namespace

void writePngWithPalette(const std::string& path, std::span<const std::uint8_t> pixels, std::int32_t width,
                         std::int32_t height, bool hasAlpha, std::span<const RgbTriple> palette) {
    checkCall(pixels, width, height, hasAlpha, palette);
    std::FILE* file = openPngForWriting(path);
    // A picture that could not be written whole is removed rather than left
    // behind as a broken file.
    try {
        encodePicture(PngOutput{file, nullptr}, pixels, width, height, hasAlpha, palette, "PNG write failed: " + path);
    } catch (...) {
        std::fclose(file);
        removeFile(path);
        throw;
    }
    finishPng(file, path);
}

void writePng(const std::string& path, std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
              bool hasAlpha) {
    writePngWithPalette(path, pixels, width, height, hasAlpha, {});
}

std::vector<std::uint8_t> encodePng(const std::string& path, std::span<const std::uint8_t> pixels,
                                    std::int32_t width, std::int32_t height, bool hasAlpha) {
    checkCall(pixels, width, height, hasAlpha, {});
    std::vector<std::uint8_t> bytes;
    encodePicture(PngOutput{nullptr, &bytes}, pixels, width, height, hasAlpha, {}, "PNG write failed: " + path);
    return bytes;
}

void writePngBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = openPngForWriting(path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fclose(file);
        removeFile(path);
        throw std::runtime_error("PNG write failed: " + path);
    }
    finishPng(file, path);
}

std::vector<std::uint8_t> readPngRgba(const std::string& path, std::int32_t& width, std::int32_t& height) {
    std::FILE* file = openFile(path, false);
    if (file == nullptr) throw std::runtime_error("Failed to open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        std::fclose(file);
        throw std::runtime_error("png_create_read_struct failed");
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        std::fclose(file);
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("png_create_info_struct failed");
    }

    // The buffers live on the heap behind an owner made before the jump
    // point: a long jump leaves the owner itself untouched, so its destructor
    // still frees them.
    struct Buffers {
        std::vector<std::uint8_t> output;
        std::vector<png_bytep> rows;
    };
    const auto buffers = std::make_unique<Buffers>();
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(file);
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng read error");
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (w > 0x7fffffffu || h > 0x7fffffffu || static_cast<std::uint64_t>(w) * h * 4 > maxDecodedBytes) {
        png_error(png, "image too large");
    }

    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_read_update_info(png, info);

    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
    std::vector<std::uint8_t>& output = buffers->output;
    output.resize(rowBytes * h);
    buffers->rows.resize(h);
    for (std::size_t y = 0; y < h; ++y) buffers->rows[y] = output.data() + y * rowBytes;
    png_read_image(png, buffers->rows.data());
    png_read_end(png, nullptr);
    std::fclose(file);
    png_destroy_read_struct(&png, &info, nullptr);
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return std::move(output);
}

}  // namespace tavrin
