#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "support/vdx_writer.h"
#include "video/vdx_bitmap.h"
#include "video/vdx_decode.h"
#include "video/vdx_delta.h"
#include "video/vdx_paint_path.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::DeltaWriter;
using testing::Palette;
using testing::Picture;

// Runs `body` with decoding on `path`, putting the previous path back after.
template <class Body>
auto onPath(VdxPaintPath path, Body&& body) {
    const VdxPaintPath before = vdxPaintPath();
    EXPECT_TRUE(useVdxPaintPath(path));
    struct Restore {
        VdxPaintPath path;
        ~Restore() { useVdxPaintPath(path); }
    } restore{before};
    return body();
}

// The vector paths this processor runs (every one is compared with scalar).
std::vector<VdxPaintPath> vectorPaths() {
    std::vector<VdxPaintPath> paths;
    for (VdxPaintPath path : vdxSupportedPaintPaths()) {
        if (path != VdxPaintPath::scalar) paths.push_back(path);
    }
    return paths;
}

constexpr std::size_t guardBytes = 16;
constexpr std::uint8_t guard = 0xA5;

// Planes with guard bytes after them, so a path that writes past a plane's
// end is caught even where the allocation would hide it.
struct Planes {
    Bytes rgb, index;
    Planes(std::size_t pixels, bool withRgb, bool withIndex, std::uint8_t fill)
        : rgb(withRgb ? 3 * pixels + guardBytes : 0, fill), index(withIndex ? pixels + guardBytes : 0, fill) {
        if (withRgb) std::fill(rgb.end() - guardBytes, rgb.end(), guard);
        if (withIndex) std::fill(index.end() - guardBytes, index.end(), guard);
    }
    std::span<std::uint8_t> rgbPlane() { return rgb.empty() ? std::span<std::uint8_t>() : std::span(rgb).first(rgb.size() - guardBytes); }
    std::span<std::uint8_t> indexPlane() {
        return index.empty() ? std::span<std::uint8_t>() : std::span(index).first(index.size() - guardBytes);
    }
};

TEST(VdxPaintPaths, ScalarIsAlwaysThereAndTheDefaultIsTheWidest) {
    const auto& paths = vdxSupportedPaintPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), VdxPaintPath::scalar);
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2.
    EXPECT_NE(std::find(paths.begin(), paths.end(), VdxPaintPath::sse2), paths.end());
#endif
    EXPECT_EQ(vdxPaintPath(), paths.back());
    onPath(VdxPaintPath::scalar, [] {
        EXPECT_EQ(vdxPaintPath(), VdxPaintPath::scalar);
        return 0;
    });
    EXPECT_EQ(vdxPaintPath(), paths.back());
}

// Two-colour tiles of every kind of mask and colour pair, in a bitmap whose
// tiles reach the right edge of each row and the end of the planes.
TEST(VdxPaintPaths, BitmapTilesEqualScalarOnEveryVectorPath) {
    std::mt19937 random(14);
    const std::vector<unsigned> masks = {0x0000, 0xFFFF, 0x8000, 0x0001, 0x8421, 0x1248, 0xF000, 0x000F, 0xF0F0,
                                         0x0F0F, 0xAAAA, 0x5555, 0x6996, 0x7FFE, 0xC800, 0x136C};
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> colours = {{0, 255}, {255, 0}, {7, 7}, {1, 2}, {254, 255},
                                                                        {128, 127}};
    Bytes blocks;
    auto block = [&](std::uint8_t a, std::uint8_t b, unsigned mask) {
        blocks.insert(blocks.end(), {a, b, static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8)});
    };
    for (unsigned mask : masks) {
        for (auto [a, b] : colours) block(a, b, mask);
    }
    for (int i = 0; i < 60; ++i) block(static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), random() & 0xFFFF);
    const std::uint16_t tilesX = 7;  // odd, so rows end on every kind of tile
    const auto tilesY = static_cast<std::uint16_t>(blocks.size() / 4 / tilesX);
    blocks.resize(4u * tilesX * tilesY);
    const Palette palette = testing::randomPalette(random);
    const Bytes payload = testing::bitmapPayloadRaw(tilesX, tilesY, 8, Bytes(palette.begin(), palette.end()), blocks);
    const std::size_t pixels = 16u * tilesX * tilesY;

    for (auto [withRgb, withIndex] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
        auto decode = [&] {
            Planes planes(pixels, withRgb, withIndex, 0x11);
            std::array<std::uint8_t, 768> loaded{};
            EXPECT_TRUE(decodeVdxBitmap(payload, loaded, planes.rgbPlane(), planes.indexPlane(), {}));
            return planes;
        };
        const Planes scalar = onPath(VdxPaintPath::scalar, decode);
        for (VdxPaintPath path : vectorPaths()) {
            SCOPED_TRACE(std::string(vdxPaintPathName(path)) + (withRgb ? " rgb" : "") + (withIndex ? " index" : ""));
            const Planes vector = onPath(path, decode);
            EXPECT_EQ(vector.rgb, scalar.rgb);
            EXPECT_EQ(vector.index, scalar.index);
        }
        if (withIndex) {
            EXPECT_EQ(scalar.index[0], blocks[1]) << "mask 0 takes colour B everywhere";
            EXPECT_EQ(Bytes(scalar.index.end() - guardBytes, scalar.index.end()), Bytes(guardBytes, guard));
        }
        if (withRgb) EXPECT_EQ(Bytes(scalar.rgb.end() - guardBytes, scalar.rgb.end()), Bytes(guardBytes, guard));
    }
}

// Index planes of every length around the 16-pixel step, through random
// palettes, against the colours looked up here one by one.
TEST(VdxPaintPaths, PaletteConversionEqualsLookUpOnEveryPath) {
    std::mt19937 random(41);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 50; ++n) lengths.push_back(n);
    lengths.push_back(640 * 4 + 7);
    for (VdxPaintPath path : vdxSupportedPaintPaths()) {
        SCOPED_TRACE(vdxPaintPathName(path));
        for (std::size_t n : lengths) {
            const Palette palette = testing::randomPalette(random);
            Bytes indices(n);
            for (auto& index : indices) index = static_cast<std::uint8_t>(random());
            if (n > 2) indices[n - 1] = 255;  // the last palette entry at the very end
            Bytes expected;
            for (std::uint8_t index : indices) expected.insert(expected.end(), &palette[3 * index], &palette[3 * index + 3]);
            expected.insert(expected.end(), guardBytes, guard);
            Bytes rgb(3 * n + guardBytes, guard);
            onPath(path, [&] {
                indicesToRgb(indices, palette, std::span(rgb).first(3 * n));
                return 0;
            });
            EXPECT_EQ(rgb, expected) << "length " << n;
        }
    }
}

// Random instructions of every kind (with tiles across the right and bottom
// edges when the picture is not a whole number of tiles), with and without an
// index plane and a protect plane, over a picture or over a copy of it.
TEST(VdxPaintPaths, DeltaTilesEqualScalarOnEveryVectorPath) {
    std::mt19937 random(1414);
    struct Size {
        int width, height;
    };
    int cases = 0, paintedCases = 0;
    for (Size size : {Size{32, 16}, Size{18, 10}, Size{4, 4}, Size{36, 13}}) {
        for (int round = 0; round < 12; ++round) {
            DeltaWriter writer;
            if (round % 3 == 0) writer.palette({{1, {9, 8, 7}}, {255, {1, 2, 3}}, {static_cast<int>(random() % 256), {4, 5, 6}}});
            auto colour = [&] { return static_cast<std::uint8_t>(round % 4 == 1 && random() % 3 == 0 ? 255 : random()); };
            for (int i = 0; i < 60; ++i) {
                switch (random() % 7) {
                    case 0: writer.pattern(static_cast<std::uint8_t>(random() % 0x60), colour(), colour()); break;
                    case 1: {
                        std::array<std::uint8_t, 16> pixels{};
                        for (auto& p : pixels) p = colour();
                        writer.pixels(pixels);
                        break;
                    }
                    case 2: writer.nextRow(); break;
                    case 3: writer.skip(static_cast<int>(random() % 3)); break;
                    case 4: writer.fill(1 + static_cast<int>(random() % 4), colour()); break;
                    case 5: writer.solids({colour(), colour(), colour()}); break;
                    default: writer.pattern16(static_cast<std::uint16_t>(random() | 0x80), colour(), colour()); break;
                }
            }
            const Bytes payload = writer.payload();
            const auto pixels = static_cast<std::size_t>(size.width) * size.height;
            Bytes previousRgb(3 * pixels), previousIndex(pixels), protect(pixels);
            for (auto& b : previousRgb) b = static_cast<std::uint8_t>(random());
            for (auto& b : previousIndex) b = static_cast<std::uint8_t>(random());
            for (auto& b : protect) b = random() % 4 == 0 ? 255 : static_cast<std::uint8_t>(random());
            const Palette start = testing::randomPalette(random);

            for (int variant = 0; variant < 5; ++variant) {
                const bool withIndex = variant != 1;
                const bool protecting = variant == 2;
                const bool overPrevious = variant >= 3;
                const bool marking = variant == 0;
                auto apply = [&] {
                    Planes planes(pixels, true, withIndex, 0);
                    std::copy(previousRgb.begin(), previousRgb.end(), planes.rgb.begin());
                    if (withIndex && !overPrevious) std::copy(previousIndex.begin(), previousIndex.end(), planes.index.begin());
                    Palette palette = start;
                    Bytes written(marking ? pixels : 0, 7);
                    bool ok;
                    if (overPrevious) {
                        ok = applyVdxDeltaOverPrevious(payload, palette, previousRgb,
                                                       withIndex ? std::span<const std::uint8_t>(previousIndex)
                                                                 : std::span<const std::uint8_t>(),
                                                       planes.rgbPlane(), size.width, planes.indexPlane(),
                                                       variant == 4 ? std::span<const std::uint8_t>(protect)
                                                                    : std::span<const std::uint8_t>());
                    } else {
                        ok = applyVdxDelta(payload, palette, planes.rgbPlane(), size.width, planes.indexPlane(),
                                           protecting ? std::span<const std::uint8_t>(protect)
                                                      : std::span<const std::uint8_t>(),
                                           written);
                    }
                    EXPECT_TRUE(ok);
                    return std::tuple{planes.rgb, planes.index, palette, written};
                };
                const auto scalar = onPath(VdxPaintPath::scalar, apply);
                const Bytes& painted = std::get<0>(scalar);
                ++cases;
                if (!std::equal(previousRgb.begin(), previousRgb.end(), painted.begin())) ++paintedCases;
                for (VdxPaintPath path : vectorPaths()) {
                    SCOPED_TRACE(std::string(vdxPaintPathName(path)) + " " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + " round " + std::to_string(round) + " variant " +
                                 std::to_string(variant));
                    EXPECT_EQ(onPath(path, apply), scalar);
                }
            }
        }
    }
    // Random walks may leave small pictures before painting; most must paint.
    EXPECT_GT(paintedCases, cases * 3 / 4);
}

// Whole random videos (bitmaps, deltas with palette updates, repeats, coded
// and plain chunks) decode to the same frames on every path.
TEST(VdxPaintPaths, RandomVideosDecodeToTheSameFramesOnEveryPath) {
    std::mt19937 random(2026);
    for (int videoNumber = 0; videoNumber < 6; ++videoNumber) {
        const int width = 4 * (1 + static_cast<int>(random() % 20));
        const int height = 4 * (1 + static_cast<int>(random() % 12));
        const Palette palette = testing::randomPalette(random);
        Picture picture = testing::randomTwoColourPicture(width, height, random);
        std::vector<testing::ChunkSpec> chunks{testing::bitmapChunk(picture, palette, videoNumber % 2 == 0)};
        for (int i = 0; i < 12; ++i) {
            const int kind = static_cast<int>(random() % 6);
            if (kind == 0) {
                picture = testing::randomTwoColourPicture(width, height, random);
                chunks.push_back(testing::bitmapChunk(picture, testing::randomPalette(random), i % 2 == 0));
            } else if (kind == 1) {
                chunks.push_back(testing::repeatChunk());
            } else {
                const Picture next = testing::mutatePicture(picture, 0.3, random);
                std::map<int, testing::Rgb> update;
                if (kind == 2) update[static_cast<int>(random() % 256)] = {1, 2, 3};
                chunks.push_back(testing::deltaChunk(testing::encodeDelta(picture, next, update), i % 3 == 0));
                picture = next;
            }
        }
        const Bytes file = testing::buildVdx(chunks);
        auto decode = [&] {
            VdxVideo video = parseVdxFromVector("random.vdx", file);
            decodeVdxFrames(video);
            std::vector<Bytes> frames;
            for (std::size_t i = 0; i < video.rgbFrames.size(); ++i) {
                frames.push_back(*video.rgbFrames[i]);
                frames.push_back(*video.indexFrames[i]);
            }
            return frames;
        };
        const auto scalar = onPath(VdxPaintPath::scalar, decode);
        ASSERT_EQ(scalar.size(), 2u * 13);
        for (VdxPaintPath path : vectorPaths()) {
            SCOPED_TRACE(std::string(vdxPaintPathName(path)) + " video " + std::to_string(videoNumber));
            EXPECT_EQ(onPath(path, decode), scalar);
        }
    }
}

}  // namespace
}  // namespace tavrin
