#include <gtest/gtest.h>

#include <random>

#include "support/vdx_writer.h"
#include "video/vdx_bitmap.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::Palette;

Palette numberedPalette() {
    Palette palette{};
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return palette;
}

TEST(DecodeVdxBitmap, DrawsEveryTileOfAPicturePixelForPixel) {
    std::mt19937 random(3);
    const testing::Picture picture = testing::randomTwoColourPicture(24, 12, random);
    const Palette source = testing::randomPalette(random);
    const Bytes payload = testing::bitmapPayload(picture, source);
    Palette palette{};
    Bytes rgb(24 * 12 * 3), index(24 * 12);
    ASSERT_TRUE(decodeVdxBitmap(payload, palette, rgb, index, {}));
    EXPECT_EQ(palette, source);
    EXPECT_EQ(index, picture.indices);
    EXPECT_EQ(rgb, testing::pictureToRgb(picture, source));
}

// Drawing into uncached outputs asks for memory a few tile rows ahead; both ways
// draw the same pixels, on pictures with fewer and more tile rows than that.
TEST(DecodeVdxBitmap, UncachedAndCachedOutputsGetTheSamePixelsInEveryPlaneCombination) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{24, 12}, Size{40, 36}, Size{4, 32}, Size{68, 20}}) {
        std::mt19937 random(static_cast<unsigned>(size.width * 100 + size.height));
        const testing::Picture picture = testing::randomTwoColourPicture(size.width, size.height, random);
        const Palette source = testing::randomPalette(random);
        const Bytes payload = testing::bitmapPayload(picture, source);
        const Bytes expectedRgb = testing::pictureToRgb(picture, source);
        const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
        for (const VdxOutputs outputs : {VdxOutputs::uncached, VdxOutputs::cached}) {
            for (auto [withRgb, withIndex] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
                SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height
                                                  << (outputs == VdxOutputs::uncached ? " uncached" : " cached")
                                                  << (withRgb ? " rgb" : "") << (withIndex ? " index" : ""));
                Palette palette{};
                Bytes rgb(withRgb ? 3 * pixels : 0, 0xEE), index(withIndex ? pixels : 0, 0xEE);
                ASSERT_TRUE(decodeVdxBitmap(payload, palette, rgb, index, {}, outputs));
                if (withRgb) EXPECT_EQ(rgb, expectedRgb);
                if (withIndex) EXPECT_EQ(index, picture.indices);
            }
        }
    }
}

TEST(DecodeVdxBitmap, TopMaskBitIsTheTopLeftPixel) {
    const Bytes payload = testing::bitmapPayloadRaw(1, 1, 0, {10, 20, 30}, {7, 3, 0x00, 0x80});
    Palette palette{};
    Bytes index(16);
    ASSERT_TRUE(decodeVdxBitmap(payload, palette, {}, index, {}));
    Bytes expected(16, 3);
    expected[0] = 7;
    EXPECT_EQ(index, expected);
    // Depth 0: one entry, blocks at offset 9.
    EXPECT_EQ(palette[0], 10);
    EXPECT_EQ(palette[3], 0);
}

TEST(DecodeVdxBitmap, RefusesMismatchedOutputsAndShortPayloads) {
    const Bytes good = testing::bitmapPayloadRaw(2, 1, 1, {1, 2, 3, 4, 5, 6}, {0, 1, 0xF0, 0xF0, 1, 0, 0x0F, 0x0F});
    Palette palette{};
    Bytes rgb(96), index(32), shortRgb(95), shortIndex(31);
    EXPECT_TRUE(decodeVdxBitmap(good, palette, rgb, index, {}));
    EXPECT_TRUE(decodeVdxBitmap(good, palette, {}, index, {}));           // indices only
    EXPECT_FALSE(decodeVdxBitmap(good, palette, shortRgb, index, {}));    // wrong RGB size
    EXPECT_FALSE(decodeVdxBitmap(good, palette, rgb, shortIndex, {}));    // wrong index size
    EXPECT_FALSE(decodeVdxBitmap(good, palette, {}, {}, {}));             // nothing to draw into
    EXPECT_TRUE(decodeVdxBitmap(testing::bitmapPayloadRaw(0, 5, 0, {1, 1, 1}, {}), palette, {}, {}, {}));

    Bytes cut = good;
    cut.pop_back();  // block area one byte short: fails after loading the palette
    Palette loaded{};
    EXPECT_FALSE(decodeVdxBitmap(cut, loaded, rgb, index, {}));
    EXPECT_EQ(loaded[3], 4);

    Bytes extra = good;
    extra.insert(extra.end(), {9, 9, 9});
    Bytes index2(32);
    EXPECT_TRUE(decodeVdxBitmap(extra, palette, {}, index2, {}));
    EXPECT_EQ(index2, index);

    EXPECT_FALSE(decodeVdxBitmap(Bytes{2, 0, 1, 0, 1}, palette, {}, index, {}));  // 5 bytes
}

TEST(LoadVdxPalette, HonoursDepthLockMaskAndSizes) {
    Bytes colours(768);
    for (int i = 0; i < 768; ++i) colours[i] = static_cast<std::uint8_t>(255 - i % 256);
    const Bytes depth8 = testing::bitmapPayloadRaw(1, 1, 8, colours, {});
    Palette palette = numberedPalette();
    const Palette before = palette;
    Bytes lock(256, 0);
    for (int i = 0; i < 16; ++i) lock[i] = 1;
    ASSERT_TRUE(loadVdxPalette(depth8, palette, lock));
    for (int i = 0; i < 768; ++i) {
        EXPECT_EQ(palette[i], i < 48 ? before[i] : colours[i]) << i;
    }

    Palette untouched = numberedPalette();
    EXPECT_FALSE(loadVdxPalette(testing::bitmapPayloadRaw(1, 1, 9, Bytes(1536), {}), untouched, {}));
    EXPECT_FALSE(loadVdxPalette(depth8, untouched, Bytes(255, 0)));           // short lock mask
    EXPECT_FALSE(loadVdxPalette(Bytes(depth8.begin(), depth8.end() - 1), untouched, {}));
    std::array<std::uint8_t, 765> small{};
    EXPECT_FALSE(loadVdxPalette(depth8, small, {}));
    EXPECT_EQ(untouched, numberedPalette());

    // Depth 2 replaces only the first four entries.
    Palette partial = numberedPalette();
    ASSERT_TRUE(loadVdxPalette(testing::bitmapPayloadRaw(1, 1, 2, Bytes(12, 0), {}), partial, {}));
    for (int i = 0; i < 768; ++i) EXPECT_EQ(partial[i], i < 12 ? 0 : before[i]);
}

TEST(IndicesToRgb, ConvertsOrLeavesTheOutputAlone) {
    const Palette palette = numberedPalette();
    const Bytes indices = {0, 255, 2};
    Bytes rgb(9, 0xCC);
    indicesToRgb(indices, palette, rgb);
    EXPECT_EQ(rgb, (Bytes{1, 4, 7, palette[765], palette[766], palette[767], 19, 22, 25}));

    Bytes untouched(9, 0xCC);
    indicesToRgb(indices, std::span<const std::uint8_t>(palette.data(), 765), untouched);  // 255 entries
    EXPECT_EQ(untouched, Bytes(9, 0xCC));
    Bytes wrong(8, 0xCC);
    indicesToRgb(indices, palette, wrong);
    EXPECT_EQ(wrong, Bytes(8, 0xCC));
}

}  // namespace
}  // namespace tavrin
