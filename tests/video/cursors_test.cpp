#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/cursor_archive_writer.h"
#include "video/cursors.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string errorOf(auto&& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(CursorLzss, ExpandsLiteralsAndReferences) {
    struct Case {
        const char* what;
        Bytes input;
        Bytes output;
    };
    const Case cases[] = {
        // flags 0b00000111: three literals, then a reference offset 3 length 3, then the end marker.
        {"literals then a reference", {0x07, 'a', 'b', 'c', 0x03, 0x00, 0x00, 0x00}, {'a', 'b', 'c', 'a', 'b', 'c'}},
        {"an offset shorter than the length repeats", {0x01, 'x', 0x01, 0x02, 0x00, 0x00}, Bytes(6, 'x')},
        {"length 18 from the low nibble", {0x01, 'z', 0x01, 0x0F}, Bytes(19, 'z')},
        {"input ending inside a reference pair stops there", {0x03, 'p', 'q', 0x02}, {'p', 'q'}},
        {"a literal bit with no byte left stops", {0xFF, 'p'}, {'p'}},
        {"end marker ignores what follows", {0x01, 'k', 0x00, 0x00, 0xFF, 'x'}, {'k'}},
        {"a second flag byte", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 9, 0x00, 0x00}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(decompressCursorBlob(c.input), c.output) << c.what;

    // A 12-bit offset: high nibble of the second byte.
    Bytes big(300);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(decompressCursorBlob(testing::compressCursorLzss(big)), big);
    Bytes repeated;
    for (int i = 0; i < 5000; ++i) repeated.push_back(static_cast<std::uint8_t>((i % 700) ^ (i / 700)));
    EXPECT_EQ(decompressCursorBlob(testing::compressCursorLzss(repeated)), repeated);
}

TEST(CursorLzss, ReferencesBeforeTheOutputAreErrors) {
    EXPECT_EQ(errorOf([] { decompressCursorBlob(Bytes{0x00, 0x05, 0x00}); }), "Invalid offset: 5");
    EXPECT_EQ(errorOf([] { decompressCursorBlob(Bytes{0x01, 'a', 0x00, 0x10}); }), "Invalid offset: 256");
    // Offset 0 with a non-zero length byte is not the end marker.
    EXPECT_EQ(errorOf([] { decompressCursorBlob(Bytes{0x01, 'a', 0x00, 0x01}); }), "Invalid offset: 0");
}

TEST(CursorBlob, DecodesHeaderAndPixels) {
    const CursorImage source = testing::makeTestCursorImage(2, 5, 4, 3);
    Bytes raw = testing::cursorBlobBytes(source);
    raw.insert(raw.end(), {9, 9, 9});  // ignored after the pixels
    const CursorImage image = decodeCursorBlob(testing::compressCursorLzss(raw));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.frameCount, 3);
    EXPECT_EQ(image.pixels, source.pixels);

    auto blobOf = [](Bytes raw) { return testing::compressCursorLzss(raw); };
    EXPECT_EQ(errorOf([&] { decodeCursorBlob(blobOf({1, 1, 1, 0})); }), "Decompressed data too small for header");
    EXPECT_EQ(errorOf([&] { decodeCursorBlob(blobOf({0, 1, 1, 0, 0, 5})); }),
              "Cursor dimensions and frame count must be nonzero");
    EXPECT_EQ(errorOf([&] { decodeCursorBlob(blobOf({1, 1, 0, 0, 0, 5})); }),
              "Cursor dimensions and frame count must be nonzero");
    EXPECT_EQ(errorOf([&] { decodeCursorBlob(blobOf({2, 2, 2, 0, 0, 1, 2, 3, 4, 5, 6, 7})); }),
              "Decompressed data too small for pixels");
}

TEST(CursorBlob, SpanFollowsTheTable) {
    const Bytes archive(0x3B6D + 1, 0xAB);
    EXPECT_EQ(cursorBlobSpan(archive, 0).size(), archive.size());
    EXPECT_EQ(cursorBlobSpan(archive, 1).size(), archive.size() - 0x182F);
    EXPECT_EQ(cursorBlobSpan(archive, 2).size(), 1u);
    EXPECT_EQ(errorOf([&] { (void)cursorBlobSpan(archive, 3); }), "Cursor blob is outside ROB.HVB");
    EXPECT_EQ(errorOf([&] { (void)cursorBlobSpan(archive, 9); }), "Cursor blob is outside ROB.HVB");
    const Bytes exact(0x3B6D, 0);  // the offset equals the size
    EXPECT_EQ(errorOf([&] { (void)cursorBlobSpan(exact, 2); }), "Cursor blob is outside ROB.HVB");
}

TEST(CursorFrames, ColourFromThePaletteWithIndexZeroTransparent) {
    CursorImage image;
    image.width = 2;
    image.height = 1;
    image.frameCount = 2;
    image.pixels = {0x00, 0x21, 0xE0, 0xFF};  // frame 1: index 0 with high bits, index 31
    Bytes palette(96);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i + 100);
    EXPECT_EQ(cursorFrameToRgba(image, 0, palette), (Bytes{100, 101, 102, 0, 103, 104, 105, 255}));
    EXPECT_EQ(cursorFrameToRgba(image, 1, palette), (Bytes{100, 101, 102, 0, 193, 194, 195, 255}));
    EXPECT_EQ(errorOf([&] { cursorFrameToRgba(image, 2, palette); }), "Frame index out of bounds");
    EXPECT_EQ(errorOf([&] { cursorFrameToRgba(image, 1, Bytes(93)); }), "Palette index out of bounds: 31");
    CursorImage cut = image;
    cut.pixels.resize(3);
    EXPECT_EQ(errorOf([&] { cursorFrameToRgba(cut, 1, palette); }), "Cursor frame pixels are truncated");
}

TEST(CursorFrames, NearestScalingAndScaledSides) {
    const Bytes rgba = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};  // 2 x 2
    EXPECT_EQ(scaleRgbaNearest(rgba, 2, 2, 4, 2),
              (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(scaleRgbaNearest(rgba, 2, 2, 1, 1), (Bytes{1, 1, 1, 1}));
    EXPECT_EQ(scaledCursorSide(21, 1.5f), 31);
    EXPECT_EQ(scaledCursorSide(21, 0.04f), 1);
    EXPECT_EQ(scaledCursorSide(21, 2.0f), 42);
    EXPECT_EQ(scaledCursorSide(20, 0.05f), 1);
    EXPECT_EQ(scaledCursorSide(32, 1.0f), 32);
}

TEST(CursorAnimation, StepsEvery66Milliseconds) {
    std::uint8_t frame = 0;
    std::uint64_t last = 1000;
    EXPECT_FALSE(stepCursorAnimation(frame, 3, last, 1065));
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(last, 1000u);
    EXPECT_TRUE(stepCursorAnimation(frame, 3, last, 1066));
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(last, 1066u);
    EXPECT_TRUE(stepCursorAnimation(frame, 3, last, 1200));
    EXPECT_TRUE(stepCursorAnimation(frame, 3, last, 1300));
    EXPECT_EQ(frame, 0);  // wraps
    // A one-frame cursor keeps its frame, yet the clock advances.
    std::uint8_t single = 0;
    EXPECT_TRUE(stepCursorAnimation(single, 1, last, 1400));
    EXPECT_EQ(single, 0);
    EXPECT_EQ(last, 1400u);
}

TEST(CursorKinds, DecodesAllElevenKindsWithTheirPalettes) {
    std::array<CursorImage, 9> images;
    for (int i = 0; i < 9; ++i) images[i] = testing::makeTestCursorImage(i, 6 + i, 5 + i % 3, 1 + i % 4);
    const auto palettes = testing::makeTestCursorPalettes();
    const Bytes archive = testing::writeCursorArchive(images, palettes);
    std::vector<DecodedCursor> kinds;
    decodeCursorKinds(archive, kinds);
    ASSERT_EQ(kinds.size(), 11u);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const CursorImage& expected = images[cursorKindTable[k].blob];
        const auto& palette = palettes[cursorKindTable[k].palette];
        EXPECT_EQ(kinds[k].image.pixels, expected.pixels) << k;
        ASSERT_EQ(kinds[k].rgbaFrames.size(), expected.frameCount) << k;
        const std::size_t area = std::size_t{expected.width} * expected.height;
        for (std::size_t f = 0; f < expected.frameCount; ++f) {
            for (std::size_t i = 0; i < area; ++i) {
                const int index = expected.pixels[f * area + i] & 0x1F;
                const std::uint8_t* px = &kinds[k].rgbaFrames[f][i * 4];
                ASSERT_EQ(px[0], palette[index * 3]) << k;
                ASSERT_EQ(px[1], palette[index * 3 + 1]) << k;
                ASSERT_EQ(px[2], palette[index * 3 + 2]) << k;
                ASSERT_EQ(px[3], index == 0 ? 0 : 255) << k;
            }
        }
    }
    // Kinds 9 and 10 share blob 8 with different palettes.
    EXPECT_NE(kinds[9].rgbaFrames[0], kinds[10].rgbaFrames[0]);
}

TEST(CursorKinds, AFailingBlobKeepsTheKindsBeforeIt) {
    std::array<CursorImage, 9> images;
    for (int i = 0; i < 9; ++i) images[i] = testing::makeTestCursorImage(i, 4, 4, 1);
    Bytes archive = testing::writeCursorArchive(images, testing::makeTestCursorPalettes());
    // Blob 1 (kind 4) starts with a reference to nothing.
    archive[0x182F] = 0x00;
    archive[0x182F + 1] = 0x07;
    archive[0x182F + 2] = 0x00;
    std::vector<DecodedCursor> kinds;
    EXPECT_EQ(errorOf([&] { decodeCursorKinds(archive, kinds); }), "Invalid offset: 7");
    EXPECT_EQ(kinds[3].image.frameCount, 1);
    EXPECT_EQ(kinds[4].image.frameCount, 0);
}

}  // namespace
}  // namespace tavrin
