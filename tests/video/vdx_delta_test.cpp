#include <gtest/gtest.h>

#include <random>

#include "support/vdx_writer.h"
#include "video/vdx_delta.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::DeltaWriter;
using testing::Palette;
using testing::Picture;

Palette greyPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    return palette;
}

// Applies a delta to a picture of `fill` and returns the index plane.
struct Applied {
    bool ok;
    Bytes index;
    Bytes rgb;
    Palette palette;
};

Applied apply(const Bytes& payload, int width, int height, std::uint8_t fill = 0) {
    Applied result{false, Bytes(static_cast<std::size_t>(width) * height, fill), {}, greyPalette()};
    result.rgb = Bytes(result.index.size() * 3, fill);
    result.ok = applyVdxDelta(payload, result.palette, result.rgb, width, result.index, {}, {});
    return result;
}

TEST(VdxTilePatterns, TableMatchesTheFormat) {
    EXPECT_EQ(vdxTilePatterns.size(), 96u);
    EXPECT_EQ(vdxTilePattern(0x00), 0xC800);
    EXPECT_EQ(vdxTilePattern(0x1F), 0x6770);
    EXPECT_EQ(vdxTilePattern(0x47), 0x19B3);
    EXPECT_EQ(vdxTilePattern(0x5D), 0x0000);
    EXPECT_EQ(vdxTilePattern(0x5F), 0x2222);
}

TEST(ApplyVdxDelta, EncodedDeltasReproduceThePicturePixelForPixel) {
    std::mt19937 random(11);
    Picture from = testing::randomTwoColourPicture(64, 40, random);
    testing::DeltaUse total;
    for (int step = 0; step < 20; ++step) {
        const Picture to = testing::mutatePicture(from, 0.4, random);
        testing::DeltaUse use;
        const Bytes payload = testing::encodeDelta(from, to, {}, &use);
        total.table += use.table;
        total.pixels += use.pixels;
        total.skips += use.skips;
        total.fills += use.fills;
        total.solids += use.solids;
        total.pattern16 += use.pattern16;
        total.rows += use.rows;
        Palette palette = greyPalette();
        Bytes index = from.indices;
        Bytes rgb = testing::pictureToRgb(from, palette);
        ASSERT_TRUE(applyVdxDelta(payload, palette, rgb, 64, index, {}, {}));
        ASSERT_EQ(index, to.indices) << "step " << step;
        ASSERT_EQ(rgb, testing::pictureToRgb(to, palette));
        from = to;
    }
    // Every instruction kind took part.
    EXPECT_GT(total.table, 0);
    EXPECT_GT(total.pixels, 0);
    EXPECT_GT(total.skips, 0);
    EXPECT_GT(total.fills, 0);
    EXPECT_GT(total.solids, 0);
    EXPECT_GT(total.pattern16, 0);
    EXPECT_GT(total.rows, 0);
}

TEST(ApplyVdxDelta, InstructionCases) {
    struct Case {
        const char* what;
        Bytes payload;
        bool ok;
        std::vector<std::pair<int, int>> pixels;  // (position, index) checks on an 8x8 picture of 1s
    };
    const auto tile = [](int tx, int ty, int k) { return (4 * ty + k / 4) * 8 + 4 * tx + k % 4; };
    const Case cases[] = {
        {"two next-row moves, nothing painted", DeltaWriter().nextRow().nextRow().payload(), true, {{0, 1}, {63, 1}}},
        {"palette size 20 is invalid", Bytes{20, 0, 0, 0}, false, {}},
        {"fill one tile", DeltaWriter().fill(1, 9).payload(), true, {{tile(0, 0, 0), 9}, {tile(0, 0, 15), 9}, {tile(1, 0, 0), 1}}},
        {"fill 0x6C needs its colour", Bytes{0, 0, 0x6C}, false, {}},
        {"0x7F with nine colours", Bytes{0, 0, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, {}},
        {"skip zero tiles then fill", Bytes{0, 0, 0x62, 0x6C, 5}, true, {{tile(0, 0, 0), 5}}},
        {"skip one tile then fill", DeltaWriter().skip(1).fill(1, 5).payload(), true, {{tile(0, 0, 0), 1}, {tile(1, 0, 0), 5}}},
        {"free pattern 0x1285", Bytes{0, 0, 0x85, 0x12, 7, 3}, true,
         {{tile(0, 0, 3), 7}, {tile(0, 0, 6), 7}, {tile(0, 0, 8), 7}, {tile(0, 0, 13), 7}, {tile(0, 0, 15), 7}, {tile(0, 0, 0), 3}}},
        {"pattern 0x5D is all second colour", DeltaWriter().pattern(0x5D, 7, 3).payload(), true,
         {{tile(0, 0, 0), 3}, {tile(0, 0, 15), 3}}},
        {"table pattern 0x00 = 0xC800", DeltaWriter().pattern(0x00, 7, 3).payload(), true,
         {{tile(0, 0, 0), 7}, {tile(0, 0, 1), 7}, {tile(0, 0, 4), 7}, {tile(0, 0, 2), 3}, {tile(0, 0, 5), 3}}},
        {"sixteen pixels", DeltaWriter().pixels({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}).payload(), true,
         {{tile(0, 0, 0), 0}, {tile(0, 0, 7), 7}, {tile(0, 0, 15), 15}}},
        {"sixteen pixels cut short", Bytes{0, 0, 0x60, 1, 2, 3}, false, {}},
        {"solids of three colours", DeltaWriter().solids({4, 5}).payload(), true, {{tile(0, 0, 5), 4}, {tile(1, 0, 5), 5}}},
        {"table pattern missing colour", Bytes{0, 0, 0x10, 1}, false, {}},
        {"free pattern missing colour", Bytes{0, 0, 0x80, 1, 2}, false, {}},
        {"past the right edge lands on the next row", DeltaWriter().skip(2).fill(1, 6).payload(), true,
         {{tile(0, 1, 0), 6}, {tile(0, 0, 4), 6}, {tile(0, 0, 12), 6}}},
        {"cursor far outside paints nothing", DeltaWriter().nextRow().nextRow().nextRow().fill(10, 2).payload(), true,
         {{63, 1}}},
        {"empty payload", Bytes{}, false, {}},
        {"one byte payload", Bytes{0}, false, {}},
    };
    for (const Case& c : cases) {
        const Applied got = apply(c.payload, 8, 8, 1);
        EXPECT_EQ(got.ok, c.ok) << c.what;
        for (const auto& [position, index] : c.pixels) {
            EXPECT_EQ(got.index[position], index) << c.what << " at " << position;
            EXPECT_EQ(got.rgb[3 * position], index) << c.what << " RGB at " << position;
        }
    }
}

TEST(ApplyVdxDelta, PaletteUpdates) {
    // 32 with all words zero: no change, instructions start at 34.
    Bytes empty32(34, 0);
    empty32[0] = 32;
    empty32.insert(empty32.end(), {0x6C, 3});
    Applied got = apply(empty32, 4, 4);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.palette, greyPalette());
    EXPECT_EQ(got.index[0], 3);

    // 35 with one set bit: entry 17 replaced (word 1, bit 0x4000).
    Bytes one(36, 0);
    one[0] = 35;
    one[4] = 0x00;
    one[5] = 0x40;
    one[34] = 0xA0;
    one[35] = 0xB0;
    one.push_back(0xC0);
    got = apply(one, 4, 4);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.palette[51], 0xA0);
    EXPECT_EQ(got.palette[52], 0xB0);
    EXPECT_EQ(got.palette[53], 0xC0);

    // 34 with one set bit: the triple does not fit.
    Bytes tooShort = one;
    tooShort[0] = 34;
    EXPECT_FALSE(apply(tooShort, 4, 4).ok);

    // Size larger than the payload.
    EXPECT_FALSE(apply(Bytes{40, 0, 1, 2}, 4, 4).ok);

    // An update with padding and no instructions: only the palette changes.
    const Bytes padded = DeltaWriter().palette({{0, {9, 8, 7}}, {255, {1, 2, 3}}}, 5).payload();
    got = apply(padded, 4, 4, 6);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.palette[0], 9);
    EXPECT_EQ(got.palette[767], 3);
    EXPECT_EQ(got.index, Bytes(16, 6));
    EXPECT_EQ(got.rgb, Bytes(48, 6));  // nothing repainted
}

TEST(ApplyVdxDelta, ProtectPlaneAndWrittenMask) {
    const int width = 8, height = 4;
    Palette palette = greyPalette();
    Bytes rgb(width * height * 3, 1), index(width * height, 1), written(width * height, 77);
    Bytes protect(width * height, 0);
    protect[0] = 255;   // kept
    protect[1] = 42;    // colour 255 here becomes 42
    protect[8] = 200;   // row 1 of the first tile
    protect[13] = 255;  // row 1 of the second tile: kept
    const Bytes payload = DeltaWriter().fill(1, 255).fill(1, 9).payload();
    ASSERT_TRUE(applyVdxDelta(payload, palette, rgb, width, index, protect, written));
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(written[0], 0);
    EXPECT_EQ(index[1], 42);
    EXPECT_EQ(rgb[3], 42);
    EXPECT_EQ(written[1], 255);
    EXPECT_EQ(index[2], 0);  // protect 0: colour 255 paints index 0
    EXPECT_EQ(index[8], 200);
    EXPECT_EQ(index[5], 9);  // second tile: ordinary colour
    EXPECT_EQ(rgb[15], 9);
    EXPECT_EQ(index[13], 1);
    EXPECT_EQ(written[13], 0);
    int marked = 0;
    for (std::uint8_t w : written) marked += w == 255;
    EXPECT_EQ(marked, 30);  // two tiles of 16 minus the two protected pixels
    for (std::uint8_t w : written) EXPECT_TRUE(w == 0 || w == 255);
}

TEST(ApplyVdxDelta, PlaneChecks) {
    Palette palette = greyPalette();
    Bytes rgb(48), index(16), other(15);
    const Bytes payload = DeltaWriter().fill(1, 2).payload();
    EXPECT_FALSE(applyVdxDelta(payload, palette, rgb, 0, index, {}, {}));
    EXPECT_FALSE(applyVdxDelta(payload, palette, rgb, -4, index, {}, {}));
    EXPECT_FALSE(applyVdxDelta(payload, palette, rgb, 5, index, {}, {}));  // 48 is not a multiple of 15
    EXPECT_FALSE(applyVdxDelta(payload, palette, rgb, 4, other, {}, {}));
    EXPECT_FALSE(applyVdxDelta(payload, palette, rgb, 4, index, other, {}));
    EXPECT_FALSE(applyVdxDelta(payload, palette, rgb, 4, index, {}, other));
    std::array<std::uint8_t, 765> small{};
    EXPECT_FALSE(applyVdxDelta(payload, small, rgb, 4, index, {}, {}));
    EXPECT_TRUE(applyVdxDelta(payload, palette, rgb, 4, {}, {}, {}));  // RGB only
    EXPECT_EQ(rgb[45], 2);
}

TEST(ApplyVdxDelta, TileOnAShortLastRowIsCut) {
    // 4 wide, 6 high: the second tile row has only two pixel rows.
    Palette palette = greyPalette();
    Bytes rgb(4 * 6 * 3, 1), index(24, 1);
    const Bytes payload = DeltaWriter().nextRow().fill(1, 8).payload();
    ASSERT_TRUE(applyVdxDelta(payload, palette, rgb, 4, index, {}, {}));
    EXPECT_EQ(index, Bytes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8}));
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Painting four pixels of a row at once and painting pixel by pixel (as with
// a written mask) give the same picture, at the edges too.
TEST(ApplyVdxDelta, RowAndPixelWritersAgree) {
    std::mt19937 random(21);
    for (int width : {4, 12, 14, 36}) {
        Bytes payload = testing::DeltaWriter().palette({{7, {1, 2, 3}}}).payload();
        for (int i = 0; i < 200; ++i) payload.push_back(static_cast<std::uint8_t>(random() % 0x80 + (i % 3 ? 0x80 : 0)));
        payload.resize(payload.size() + 20, 0x6C);  // operands for a cut-off tail
        Palette paletteA = greyPalette(), paletteB = greyPalette();
        Bytes rgbA(width * 10 * 3, 0), rgbB(width * 10 * 3, 0), indexA(width * 10, 0), indexB(width * 10, 0),
            mask(width * 10);
        const bool plain = applyVdxDelta(payload, paletteA, rgbA, width, indexA, {}, {});
        const bool marked = applyVdxDelta(payload, paletteB, rgbB, width, indexB, {}, mask);
        EXPECT_EQ(plain, marked) << width;
        EXPECT_EQ(rgbA, rgbB) << width;
        EXPECT_EQ(indexA, indexB) << width;
        EXPECT_EQ(rgbA, testing::pictureToRgb(Picture{width, 10, indexA}, paletteA)) << width;
    }
}

// Painting onto a copy made band by band gives what copying the whole
// previous picture first gives: with and without an index plane and a protect
// plane, at the edges, and after a failing instruction.
TEST(ApplyVdxDelta, PaintingOverAPreviousPictureEqualsCopyingItFirst) {
    std::mt19937 random(22);
    for (int width : {4, 12, 14, 36}) {
        for (int variant = 0; variant < 12; ++variant) {
            const int height = 10;
            const std::size_t pixels = static_cast<std::size_t>(width) * height;
            Bytes payload = testing::DeltaWriter().palette({{7, {1, 2, 3}}}).payload();
            const int ops = 10 + static_cast<int>(random() % 150);
            for (int i = 0; i < ops; ++i) payload.push_back(static_cast<std::uint8_t>(random()));
            if (variant % 2 == 0) payload.resize(payload.size() + 20, 0x6C);  // operands for a cut-off tail
            const bool withIndex = variant % 3 != 0;
            const bool withProtect = variant % 4 == 1;
            Bytes previousRgb(pixels * 3), previousIndex(pixels), protect(pixels);
            for (auto& b : previousRgb) b = static_cast<std::uint8_t>(random());
            for (auto& b : previousIndex) b = static_cast<std::uint8_t>(random());
            for (auto& b : protect) b = random() % 5 == 0 ? 255 : static_cast<std::uint8_t>(random());
            const auto protectPlane = withProtect ? std::span<const std::uint8_t>(protect) : std::span<const std::uint8_t>();

            Palette paletteA = greyPalette(), paletteB = greyPalette();
            Bytes rgbA = previousRgb, indexA = previousIndex;
            Bytes rgbB(pixels * 3, 0xEE), indexB(pixels, 0xEE);
            const bool copiedFirst = applyVdxDelta(payload, paletteA, rgbA, width, withIndex ? indexA : std::span<std::uint8_t>(),
                                                   protectPlane, {});
            const bool overPrevious = applyVdxDeltaOverPrevious(
                payload, paletteB, previousRgb, withIndex ? previousIndex : std::span<const std::uint8_t>(), rgbB, width,
                withIndex ? indexB : std::span<std::uint8_t>(), protectPlane);
            EXPECT_EQ(copiedFirst, overPrevious) << width << " " << variant;
            EXPECT_EQ(rgbA, rgbB) << width << " " << variant;
            if (withIndex) {
                EXPECT_EQ(indexA, indexB) << width << " " << variant;
            }
            EXPECT_EQ(paletteA, paletteB) << width << " " << variant;
        }
    }
    // Planes of other sizes than the previous picture's: refused, nothing painted.
    Palette palette = greyPalette();
    Bytes previous(48, 1), rgb(48, 0), shortIndex(15);
    const Bytes payload = DeltaWriter().fill(1, 2).payload();
    EXPECT_FALSE(applyVdxDeltaOverPrevious(payload, palette, Bytes(45), {}, rgb, 4, {}, {}));
    EXPECT_FALSE(applyVdxDeltaOverPrevious(payload, palette, previous, Bytes(16), rgb, 4, shortIndex, {}));
    EXPECT_EQ(rgb, Bytes(48, 0));
}

}  // namespace
}  // namespace tavrin
