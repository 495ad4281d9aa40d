#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/assets/png_file.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct PngFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tavrin_png_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The chunk names of a PNG file in order, with each chunk's length.
std::vector<std::pair<std::string, std::uint32_t>> chunksOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::pair<std::string, std::uint32_t>> chunks;
    std::size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        const std::uint32_t length = be32(&bytes[pos]);
        chunks.emplace_back(std::string(bytes.begin() + pos + 4, bytes.begin() + pos + 8), length);
        pos += 12 + length;
    }
    return chunks;
}

// Writes a PNG with libpng directly, for the reader's unusual colour types.
void writeRawPng(const std::string& path, int width, int height, int bitDepth, int colourType,
                 const std::vector<std::vector<std::uint8_t>>& rows, const std::vector<png_color>& palette = {},
                 const std::vector<png_byte>& trnsAlpha = {}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trnsAlpha.empty()) png_set_tRNS(png, info, trnsAlpha.data(), static_cast<int>(trnsAlpha.size()), nullptr);
    png_write_info(png, info);
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

std::vector<RgbTriple> rampRgbPalette() {
    std::vector<RgbTriple> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i * 7)};
    }
    return palette;
}

TEST_F(PngFileTest, RgbRoundTripGainsOpaqueAlpha) {
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 13, 14, 15, 16, 17, 18};
    writePng(file("rgb.png"), rgb, 3, 2, false);
    std::int32_t w = 0, h = 0;
    const auto rgba = readPngRgba(file("rgb.png"), w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(rgba.size(), 24u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rgba[i * 4 + 0], rgb[i * 3 + 0]);
        EXPECT_EQ(rgba[i * 4 + 1], rgb[i * 3 + 1]);
        EXPECT_EQ(rgba[i * 4 + 2], rgb[i * 3 + 2]);
        EXPECT_EQ(rgba[i * 4 + 3], 255);
    }
    const auto chunks = chunksOf(readAll(file("rgb.png")));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().first, "IHDR");
    EXPECT_EQ(readAll(file("rgb.png"))[25], 2);  // colour type RGB
    EXPECT_EQ(chunks.back().first, "IEND");
}

TEST_F(PngFileTest, RgbaRoundTripKeepsAlpha) {
    std::vector<std::uint8_t> rgba(2 * 2 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 17);
    writePng(file("rgba.png"), rgba, 2, 2, true);
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(readPngRgba(file("rgba.png"), w, h), rgba);
    EXPECT_EQ(readAll(file("rgba.png"))[25], 6);
}

TEST_F(PngFileTest, IndexedWriteHasFullPaletteAndNoTransparency) {
    const auto palette = rampRgbPalette();
    const std::vector<std::uint8_t> indices = {0, 1, 2, 255, 128, 7};
    writePngWithPalette(file("idx.png"), indices, 2, 3, false, palette);
    const auto bytes = readAll(file("idx.png"));
    EXPECT_EQ(bytes[24], 8);   // bit depth
    EXPECT_EQ(bytes[25], 3);   // colour type palette
    EXPECT_EQ(bytes[28], 0);   // not interlaced
    bool plte = false;
    for (const auto& [name, length] : chunksOf(bytes)) {
        EXPECT_NE(name, "tRNS");
        if (name == "PLTE") {
            plte = true;
            EXPECT_EQ(length, 768u);
        }
    }
    EXPECT_TRUE(plte);
    std::int32_t w = 0, h = 0;
    const auto rgba = readPngRgba(file("idx.png"), w, h);
    ASSERT_EQ(rgba.size(), 24u);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        EXPECT_EQ(rgba[i * 4 + 0], palette[indices[i]][0]);
        EXPECT_EQ(rgba[i * 4 + 1], palette[indices[i]][1]);
        EXPECT_EQ(rgba[i * 4 + 2], palette[indices[i]][2]);
        EXPECT_EQ(rgba[i * 4 + 3], 255);
    }
}

TEST_F(PngFileTest, InvalidCallsCreateNoFile) {
    const auto palette = rampRgbPalette();
    std::vector<RgbTriple> short255(palette.begin(), palette.begin() + 255);
    std::vector<RgbTriple> long257 = palette;
    long257.push_back({1, 2, 3});
    const std::vector<std::uint8_t> four(4), eleven(11), twelve(12), thirteen(13), sixteen(16);
    struct Case {
        const char* what;
        std::span<const std::uint8_t> pixels;
        int w, h;
        bool alpha;
        std::span<const RgbTriple> palette;
    };
    const Case cases[] = {
        {"255 palette entries", four, 2, 2, false, short255},
        {"257 palette entries", four, 2, 2, false, long257},
        {"indexed with alpha", four, 2, 2, true, palette},
        {"zero width", twelve, 0, 2, false, {}},
        {"negative height", twelve, 2, -2, false, {}},
        {"one byte short", eleven, 2, 2, false, {}},
        {"one byte long", thirteen, 2, 2, false, {}},
        {"rgba given rgb size", twelve, 2, 2, true, {}},
    };
    for (const Case& c : cases) {
        const std::string path = file("bad.png");
        try {
            writePngWithPalette(path, c.pixels, c.w, c.h, c.alpha, c.palette);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid PNG geometry, pixel buffer or palette") << c.what;
        }
        EXPECT_FALSE(fs::exists(path)) << c.what;
    }
    // The exact sizes are accepted.
    EXPECT_NO_THROW(writePng(file("ok3.png"), twelve, 2, 2, false));
    EXPECT_NO_THROW(writePng(file("ok4.png"), sixteen, 2, 2, true));
}

TEST_F(PngFileTest, FileErrorsNameThePath) {
    const std::vector<std::uint8_t> rgb(3);
    const std::string missingDir = file("no/such/dir/x.png");
    try {
        writePng(missingDir, rgb, 1, 1, false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open PNG: " + missingDir);
    }
    std::int32_t w = 0, h = 0;
    try {
        readPngRgba(file("absent.png"), w, h);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open " + file("absent.png"));
    }
    std::ofstream(file("text.png")) << "this is not a PNG file at all, just some words";
    try {
        readPngRgba(file("text.png"), w, h);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libpng read error");
    }
}

TEST_F(PngFileTest, WriteErrorsAreReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Noise does not compress, so libpng's writes overflow the stream buffer.
    std::vector<std::uint8_t> rgb(256 * 256 * 3);
    std::uint32_t state = 1;
    for (auto& byte : rgb) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    try {
        writePng("/dev/full", rgb, 256, 256, false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_TRUE(message == "PNG write failed: /dev/full" || message == "Cannot finish PNG: /dev/full") << message;
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Bytes made in memory are the bytes the file writer puts on disk, for every
// kind of picture the file writer takes without a palette.
TEST_F(PngFileTest, EncodedBytesEqualTheWrittenFile) {
    struct Case {
        const char* what;
        int width, height;
        bool alpha;
    };
    const Case cases[] = {
        {"1x1 rgb", 1, 1, false}, {"3x2 rgb", 3, 2, false}, {"1x1 rgba", 1, 1, true},
        {"300x200 rgba", 300, 200, true},  // several IDAT chunks
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width * c.height * (c.alpha ? 4 : 3)));
        std::uint32_t state = 7;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Runs and noise, so the compressor has both kinds of work.
            pixels[i] = (i / 97) % 2 == 0 ? static_cast<std::uint8_t>(i / 97)
                                          : static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        }
        writePng(file("plain.png"), pixels, c.width, c.height, c.alpha);
        const std::vector<std::uint8_t> encoded = encodePng(file("named.png"), pixels, c.width, c.height, c.alpha);
        EXPECT_FALSE(fs::exists(file("named.png"))) << c.what;
        EXPECT_EQ(encoded, readAll(file("plain.png"))) << c.what;
        writePngBytes(file("bytes.png"), encoded);
        EXPECT_EQ(readAll(file("bytes.png")), encoded) << c.what;
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(readPngRgba(file("bytes.png"), w, h).size(), static_cast<std::size_t>(c.width * c.height * 4));
    }
    try {
        encodePng(file("bad.png"), std::vector<std::uint8_t>(11), 2, 2, false);
        ADD_FAILURE() << "no error for a short buffer";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid PNG geometry, pixel buffer or palette");
    }
}

TEST_F(PngFileTest, WritingEncodedBytesFailsWithTheWritersTexts) {
    const std::vector<std::uint8_t> rgb(3 * 64 * 64, 40);
    const std::vector<std::uint8_t> bytes = encodePng(file("x.png"), rgb, 64, 64, false);
    const std::string missingDir = file("no/such/dir/x.png");
    fs::create_directories(file("a folder.png"));
    struct Case {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases = {{missingDir, "Cannot open PNG: " + missingDir},
                               {file("a folder.png"), "Cannot open PNG: " + file("a folder.png")}};
    // Larger than the stream buffer, so the write itself fails.
    std::vector<std::uint8_t> big(1 << 16, 0xA5);
    if (fs::exists("/dev/full")) cases.push_back({"/dev/full", "PNG write failed: /dev/full"});
    for (const Case& c : cases) {
        try {
            writePngBytes(c.path, c.path == "/dev/full" ? big : bytes);
            ADD_FAILURE() << c.path << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(fs::is_directory(file("a folder.png")));
    if (fs::exists("/dev/full")) {
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        // Few enough bytes to sit in the stream buffer: the failure shows when
        // the file is closed.
        try {
            writePngBytes("/dev/full", std::vector<std::uint8_t>(100, 1));
            ADD_FAILURE() << "no error for a buffered write";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Cannot finish PNG: /dev/full");
        }
    }
}

TEST_F(PngFileTest, TruncatedPngIsAReadError) {
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    writePng(file("full.png"), rgb, 16, 16, false);
    auto bytes = readAll(file("full.png"));
    bytes.resize(bytes.size() / 2);
    std::ofstream(file("half.png"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::int32_t w = 0, h = 0;
    EXPECT_THROW(readPngRgba(file("half.png"), w, h), std::runtime_error);
}

// A header that claims a huge picture must not make the reader allocate it.
TEST_F(PngFileTest, HugeDeclaredSizeIsRefusedBeforeAllocation) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&bytes](const char* type, std::vector<std::uint8_t> data) {
        const std::uint32_t n = static_cast<std::uint32_t>(data.size());
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(n >> s));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> s));
    };
    // 100000 x 100000, 8-bit RGB: 40 GB of RGBA if it were believed.
    chunk("IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 2, 0, 0, 0});
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    std::ofstream(file("huge.png"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::int32_t w = 0, h = 0;
    try {
        readPngRgba(file("huge.png"), w, h);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libpng read error");
    }
}

TEST_F(PngFileTest, ReaderExpandsEveryColourType) {
    std::int32_t w = 0, h = 0;
    // 1-bit grey: 0 -> 0, 1 -> 255, opaque.
    writeRawPng(file("g1.png"), 3, 1, 1, PNG_COLOR_TYPE_GRAY, {{0b10100000}});
    auto rgba = readPngRgba(file("g1.png"), w, h);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));

    // Palette with tRNS: alpha from the tRNS entries, 255 past them.
    writeRawPng(file("p.png"), 3, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1, 2}}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
                {0, 128});
    rgba = readPngRgba(file("p.png"), w, h);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}));

    // 16-bit RGBA keeps the high byte of each sample.
    writeRawPng(file("16.png"), 1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}});
    rgba = readPngRgba(file("16.png"), w, h);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{0x12, 0x56, 0x9A, 0xDE}));

    // 8-bit grey with alpha.
    writeRawPng(file("ga.png"), 2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{7, 200, 99, 1}});
    rgba = readPngRgba(file("ga.png"), w, h);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{7, 7, 7, 200, 99, 99, 99, 1}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
}

}  // namespace
}  // namespace tavrin
