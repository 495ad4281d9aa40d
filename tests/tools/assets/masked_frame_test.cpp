#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/vdx_writer.h"
#include "tools/assets/masked_frame.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

using testing::Bytes;

testing::Palette fixturePalette() {
    testing::Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<std::uint8_t>(i / 2);
    }
    return palette;
}

// An 8 x 8 video: a bitmap of colour 10, a delta that fills the tile at
// (4, 4) with colour 20 (LZSS-coded), and a repeat of it.
struct Fixture {
    Bytes bytes;
    VdxVideo parsed;
    VdxVideo decoded;
};

Fixture makeFixture() {
    testing::Picture picture{8, 8, Bytes(64, 10)};
    const Bytes delta = testing::DeltaWriter().nextRow().skip(1).fill(1, 20).payload();
    Fixture f;
    f.bytes = testing::buildVdx({testing::bitmapChunk(picture, fixturePalette()), testing::deltaChunk(delta, true),
                                 testing::repeatChunk()});
    f.parsed = parseVdxFromVector("T.VDX", f.bytes);
    f.decoded = parseVdxFromSpan("T.VDX", f.bytes);
    decodeVdxFrames(f.decoded);
    return f;
}

std::vector<std::uint8_t> alphaOf(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> alpha;
    for (std::size_t i = 3; i < rgba.size(); i += 4) alpha.push_back(rgba[i]);
    return alpha;
}

bool insideTile(std::size_t pixel) {
    const std::size_t x = pixel % 8, y = pixel / 8;
    return x >= 4 && y >= 4;
}

TEST(ComposeMaskedFrame, AlphaOffIsTheFrameFullyOpaque) {
    Fixture f = makeFixture();
    ASSERT_EQ(f.decoded.rgbFrames.size(), 3u);
    for (std::size_t frame = 0; frame < 3; ++frame) {
        const Bytes edits(64, 1);
        const Bytes rgba = composeMaskedFrame(f.decoded, frame, f.parsed.chunks[frame], false, 2, edits);
        const Bytes& rgb = *f.decoded.rgbFrames[frame];
        ASSERT_EQ(rgba.size(), 64u * 4);
        for (std::size_t i = 0; i < 64; ++i) {
            EXPECT_EQ(rgba[4 * i], rgb[3 * i]);
            EXPECT_EQ(rgba[4 * i + 1], rgb[3 * i + 1]);
            EXPECT_EQ(rgba[4 * i + 2], rgb[3 * i + 2]);
            EXPECT_EQ(rgba[4 * i + 3], 255);
        }
    }
}

struct Case {
    const char* name;
    std::size_t frame;
    int mode;
    Bytes edits;
    // Expected alpha and, for background pixels of modes 1-3, the colour.
    std::function<bool(std::size_t)> actor;
    std::array<std::uint8_t, 3> background;
};

TEST(ComposeMaskedFrame, SupportFollowsTheChunkAndTheEdits) {
    Fixture f = makeFixture();
    Bytes excludeOne(64, 0);
    excludeOne[9] = 1;
    Bytes includeOne(64, 0);
    includeOne[0] = 255;
    Bytes shortEdits(63, 255);
    const std::vector<Case> cases = {
        {"bitmap, no edits", 0, 0, {}, [](std::size_t) { return true; }, {}},
        {"bitmap, exclude edit in magenta", 0, 1, excludeOne, [](std::size_t i) { return i != 9; }, {255, 0, 255}},
        {"repeat is background, keeps its colours", 2, 0, {}, [](std::size_t) { return false; }, {}},
        {"delta writes one tile", 1, 0, {}, insideTile, {}},
        {"delta with an include edit", 1, 0, includeOne, [](std::size_t i) { return i == 0 || insideTile(i); }, {}},
        {"edits one byte short are ignored", 1, 0, shortEdits, insideTile, {}},
        {"mode 7 is green", 1, 7, {}, insideTile, {0, 255, 0}},
        {"mode 2 is blue", 1, 2, {}, insideTile, {0, 0, 255}},
        {"mode -1 is transparent", 1, -1, {}, insideTile, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rgba = composeMaskedFrame(f.decoded, c.frame, f.parsed.chunks[c.frame], true, c.mode, c.edits);
        const Bytes& rgb = *f.decoded.rgbFrames[c.frame];
        const bool transparent = c.mode <= 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const bool actor = c.actor(i);
            EXPECT_EQ(rgba[4 * i + 3], actor || !transparent ? 255 : 0) << i;
            for (int k = 0; k < 3; ++k) {
                const std::uint8_t colour = actor || transparent ? rgb[3 * i + k] : c.background[k];
                EXPECT_EQ(rgba[4 * i + k], colour) << i;
            }
        }
    }
}

TEST(ComposeMaskedFrame, FailuresThrow) {
    Fixture f = makeFixture();
    EXPECT_THROW(composeMaskedFrame(f.decoded, 3, f.parsed.chunks[0], true, 0, {}), std::out_of_range);

    VdxChunk broken = f.parsed.chunks[1];
    const Bytes badDelta = {0x00, 0x00, 0x60, 0x01};  // sixteen pixels announced, one given
    broken.coding = 0;
    broken.payload = badDelta;
    try {
        composeMaskedFrame(f.decoded, 1, broken, true, 0, {});
        FAIL() << "a bad delta composed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid delta while extracting alpha");
    }
    const Bytes noEnd = {0xFF, 1, 2, 3, 4, 5, 6, 7};
    broken.coding = vdxCodingLzss;
    broken.payload = noEnd;
    try {
        composeMaskedFrame(f.decoded, 1, broken, true, 0, {});
        FAIL() << "a bad LZSS payload composed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "LZSS stream has no end marker");
    }
}

}  // namespace
}  // namespace tavrin
