#include "dungeon/ghost_asset.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

using Plane = std::vector<std::uint8_t>;

// Colour of a palette index in the hand-made videos below.
std::array<std::uint8_t, 3> colourOf(std::uint8_t index) {
    return {index, static_cast<std::uint8_t>(index * 3), static_cast<std::uint8_t>(255 - index)};
}

// A decoded video made directly from index planes, RGB from colourOf.
VdxVideo videoOf(int width, int height, const std::vector<Plane>& planes) {
    VdxVideo video;
    video.width = width;
    video.height = height;
    video.fps = 15;
    video.decoded = true;
    for (const Plane& plane : planes) {
        std::vector<std::uint8_t> rgb;
        for (std::uint8_t index : plane) {
            const auto colour = colourOf(index);
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
        video.indexFrames.push_back(std::make_shared<const std::vector<std::uint8_t>>(plane));
        video.rgbFrames.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(rgb)));
    }
    return video;
}

Plane room(int width, int height) { return Plane(static_cast<std::size_t>(width) * height, 0); }

void fillRect(Plane& plane, int width, int left, int top, int columns, int rows, std::uint8_t index) {
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < left + columns; ++x) plane[static_cast<std::size_t>(y) * width + x] = index;
    }
}

std::uint8_t alphaAt(const GhostFrame& frame, int u, int v) { return frame.rgba[(static_cast<std::size_t>(v) * 256 + u) * 4 + 3]; }

// The sprite's coverage down one column, in texels.
double columnCoverage(const GhostFrame& frame, int u) {
    double sum = 0;
    for (int v = 0; v < 256; ++v) sum += alphaAt(frame, u, v) / 255.0;
    return sum;
}

// The coverage-weighted centre of one row, in texel coordinates.
double rowCentre(const GhostFrame& frame, int v) {
    double sum = 0;
    double weighted = 0;
    for (int u = 0; u < 256; ++u) {
        sum += alphaAt(frame, u, v);
        weighted += alphaAt(frame, u, v) * (u + 0.5);
    }
    return sum > 0 ? weighted / sum : -1;
}

// The last row with any coverage in one column.
int lastCoveredRow(const GhostFrame& frame, int u) {
    for (int v = 255; v >= 0; --v) {
        if (alphaAt(frame, u, v) != 0) return v;
    }
    return -1;
}

TEST(GhostExtraction, ARegionNeedsAtLeast128Pixels) {
    constexpr int w = 64, h = 48;
    Plane with128 = room(w, h);
    fillRect(with128, w, 10, 10, 8, 16, 7);  // 128 pixels
    Plane with127 = with128;
    with127[10 * w + 10] = 0;  // one corner back to the room: 127 pixels
    const std::vector<GhostFrame> frames = extractGhostFrames(videoOf(w, h, {room(w, h), with128, with127}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].hasActor()) << "frame 0 is the room itself";
    EXPECT_TRUE(frames[1].hasActor());
    EXPECT_EQ(frames[1].width, 256);
    EXPECT_EQ(frames[1].height, 256);
    EXPECT_EQ(frames[1].rgba.size(), ghostSpriteBytes);
    EXPECT_FALSE(frames[2].hasActor());
    EXPECT_EQ(frames[2].width, 0);
    EXPECT_TRUE(frames[2].rgba.empty());
}

TEST(GhostExtraction, OfTwoEqualRegionsTheOneSeenFirstInRasterOrderWins) {
    constexpr int w = 64, h = 48;
    // Two 12 x 12 squares; the right one starts a row higher, so it is seeded
    // first although it lies further right.
    Plane frame = room(w, h);
    fillRect(frame, w, 4, 20, 12, 12, 40);
    fillRect(frame, w, 40, 19, 12, 12, 90);
    const std::vector<GhostFrame> frames = extractGhostFrames(videoOf(w, h, {room(w, h), frame}));
    ASSERT_TRUE(frames[1].hasActor());
    bool sawOther = false;
    bool sawWinner = false;
    for (std::size_t texel = 0; texel < 65536; ++texel) {
        const std::uint8_t* rgba = &frames[1].rgba[texel * 4];
        if (rgba[3] == 0) continue;
        if (rgba[0] == 90 && rgba[1] == colourOf(90)[1]) sawWinner = true;
        if (rgba[0] == 40) sawOther = true;
    }
    EXPECT_TRUE(sawWinner);
    EXPECT_FALSE(sawOther) << "only the winning region is sampled";
}

TEST(GhostExtraction, DiagonalNeighboursJoinOneRegion) {
    constexpr int w = 64, h = 48;
    // Two 8 x 8 blocks touching only at a corner: 128 pixels together.
    Plane frame = room(w, h);
    fillRect(frame, w, 10, 10, 8, 8, 5);
    fillRect(frame, w, 18, 18, 8, 8, 5);
    const std::vector<GhostFrame> frames = extractGhostFrames(videoOf(w, h, {room(w, h), frame}));
    EXPECT_TRUE(frames[1].hasActor());
}

TEST(GhostExtraction, ALoneActorFrameStandsOnRow248CentredAndScaledTo224Rows) {
    constexpr int w = 96, h = 64;
    Plane frame = room(w, h);
    fillRect(frame, w, 40, 20, 16, 32, 200);  // centre x 48, bottom 52, height 32
    const std::vector<GhostFrame> frames = extractGhostFrames(videoOf(w, h, {room(w, h), frame}));
    const GhostFrame& sprite = frames[1];
    ASSERT_TRUE(sprite.hasActor());
    EXPECT_NEAR(columnCoverage(sprite, 128), 224.0, 1.0);
    EXPECT_NEAR(rowCentre(sprite, 150), 128.0, 0.01);
    EXPECT_EQ(lastCoveredRow(sprite, 128), 250) << "the footprint of row 52's edge reaches past row 248";
    EXPECT_EQ(alphaAt(sprite, 128, 244), 255);
    EXPECT_EQ(alphaAt(sprite, 128, 245), 219) << "six sevenths of the footprint inside";
    EXPECT_EQ(alphaAt(sprite, 128, 251), 0);
    // Colour straight from the region.
    const std::uint8_t* texel = &sprite.rgba[(150 * 256 + 128) * 4];
    EXPECT_EQ(texel[0], colourOf(200)[0]);
    EXPECT_EQ(texel[1], colourOf(200)[1]);
    EXPECT_EQ(texel[2], colourOf(200)[2]);
}

TEST(GhostExtraction, HeightIsAveragedOverActorFramesWithinThreeSkippingGaps) {
    constexpr int w = 96, h = 96;
    // Frames: 0 room, 1 height 20, 2 no actor, 3 height 24, 4..7 room, 8 height 30.
    std::vector<Plane> planes(9, room(w, h));
    fillRect(planes[1], w, 40, 60, 10, 20, 9);
    fillRect(planes[3], w, 40, 56, 10, 24, 9);
    fillRect(planes[8], w, 40, 50, 10, 30, 9);
    const std::vector<GhostFrame> frames = extractGhostFrames(videoOf(w, h, planes));
    ASSERT_TRUE(frames[1].hasActor());
    EXPECT_FALSE(frames[2].hasActor());
    ASSERT_TRUE(frames[3].hasActor());
    ASSERT_TRUE(frames[8].hasActor());
    // Frames 1 and 3 average to height 22: 20 rows show as 20 * 224 / 22.
    EXPECT_NEAR(columnCoverage(frames[1], 128), 20.0 * 224.0 / 22.0, 1.0);
    EXPECT_NEAR(columnCoverage(frames[3], 128), 24.0 * 224.0 / 22.0, 1.0);
    // Frame 8 has no other actor frame within three: its own bounds.
    EXPECT_NEAR(columnCoverage(frames[8], 128), 224.0, 1.0);
}

TEST(GhostExtraction, AFootprintHalfInsideTheRegionGivesAlpha128AndTheInsideColour) {
    // An actor 224 rows tall is resampled at scale 1; an odd width puts the
    // centre on a half pixel, so every sample falls midway between columns.
    constexpr int w = 256, h = 240;
    Plane frame = room(w, h);
    fillRect(frame, w, 100, 8, 9, 224, 77);
    const std::vector<GhostFrame> frames = extractGhostFrames(videoOf(w, h, {room(w, h), frame}));
    const GhostFrame& sprite = frames[1];
    ASSERT_TRUE(sprite.hasActor());
    const std::uint8_t* edge = &sprite.rgba[(100 * 256 + 123) * 4];
    EXPECT_EQ(edge[3], 128) << "127.5 rounds away from zero";
    EXPECT_EQ(edge[0], colourOf(77)[0]);
    EXPECT_EQ(edge[1], colourOf(77)[1]);
    EXPECT_EQ(edge[2], colourOf(77)[2]);
    EXPECT_EQ(alphaAt(sprite, 124, 100), 255);
    const std::uint8_t* outside = &sprite.rgba[(100 * 256 + 122) * 4];
    EXPECT_EQ(outside[0] | outside[1] | outside[2] | outside[3], 0) << "no region pixel in the footprint";
}

struct MalformedCase {
    const char* name;
    std::function<VdxVideo()> make;
    const char* message;
};

TEST(GhostExtraction, MalformedVideosFailWithTheirErrors) {
    const auto plain = [] { return videoOf(8, 8, {room(8, 8), room(8, 8)}); };
    const std::vector<MalformedCase> cases = {
        {"zero width", [&] { VdxVideo v = plain(); v.width = 0; return v; }, ghostInvalidFramesMessage},
        {"negative height", [&] { VdxVideo v = plain(); v.height = -8; return v; }, ghostInvalidFramesMessage},
        {"no index planes", [&] { VdxVideo v = plain(); v.indexFrames.clear(); v.rgbFrames.clear(); return v; },
         ghostInvalidFramesMessage},
        {"more RGB frames than planes", [&] { VdxVideo v = plain(); v.rgbFrames.push_back(v.rgbFrames[0]); return v; },
         ghostInvalidFramesMessage},
        {"short plate",
         [&] {
             VdxVideo v = plain();
             v.indexFrames[0] = std::make_shared<const std::vector<std::uint8_t>>(63, 0);
             return v;
         },
         ghostInvalidPlateMessage},
        {"missing plate", [&] { VdxVideo v = plain(); v.indexFrames[0] = nullptr; return v; }, ghostInvalidPlateMessage},
        {"short later plane",
         [&] {
             VdxVideo v = plain();
             v.indexFrames[1] = std::make_shared<const std::vector<std::uint8_t>>(65, 0);
             return v;
         },
         ghostInvalidFrameSizeMessage},
        {"short RGB frame",
         [&] {
             VdxVideo v = plain();
             v.rgbFrames[1] = std::make_shared<const std::vector<std::uint8_t>>(64 * 3 - 1, 0);
             return v;
         },
         ghostInvalidFrameSizeMessage},
        {"short RGB plate",
         [&] {
             VdxVideo v = plain();
             v.rgbFrames[0] = std::make_shared<const std::vector<std::uint8_t>>(5, 0);
             return v;
         },
         ghostInvalidFrameSizeMessage},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            (void)extractGhostFrames(test.make());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
}

TEST(GhostExtraction, AClipOfMoreActorFramesThanTheSpriteMemoryHoldsFailsClearly) {
    constexpr int w = 16, h = 16;
    Plane actor = room(w, h);
    fillRect(actor, w, 2, 2, 12, 12, 3);
    VdxVideo video = videoOf(w, h, {room(w, h), actor});
    // Frames share their buffers, as repeated frames of a decoded clip do.
    const std::size_t limitFrames = ghostSpriteBytesLimit / ghostSpriteBytes;
    for (std::size_t i = 0; i < limitFrames; ++i) {
        video.indexFrames.push_back(video.indexFrames[1]);
        video.rgbFrames.push_back(video.rgbFrames[1]);
    }
    ASSERT_EQ(video.indexFrames.size(), limitFrames + 2) << "one actor frame more than the limit";
    try {
        (void)extractGhostFrames(video);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), ghostTooManyFramesMessage);
    }
}

// A ghost clip through the fixture writer: a plain room, a figure from frame
// `firstActor` on, optionally sound.
testing::Bytes ghostClip(std::uint16_t fps, int firstActor, int frameCount, const testing::Bytes& sound) {
    testing::Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<std::uint8_t>(i);
        palette[i * 3 + 1] = static_cast<std::uint8_t>(255 - i);
        palette[i * 3 + 2] = 30;
    }
    testing::Picture plate{64, 48, testing::Bytes(64 * 48, 1)};
    std::vector<testing::ChunkSpec> chunks{testing::bitmapChunk(plate, palette)};
    if (!sound.empty()) chunks.push_back(testing::audioChunk(sound));
    testing::Picture previous = plate;
    for (int frame = 1; frame < frameCount; ++frame) {
        testing::Picture next = plate;
        if (frame >= firstActor) {
            for (int y = 12; y < 44; ++y) {
                for (int x = 20 + frame; x < 32 + frame; ++x) next.at(x, y) = 200;
            }
        }
        chunks.push_back(testing::deltaChunk(testing::encodeDelta(previous, next)));
        previous = next;
    }
    return testing::buildVdx(chunks, fps);
}

GhostAsset assetOf(const testing::Bytes& bytes) {
    VdxVideo video = parseVdxFromSpan("m_ghostb.vdx", bytes);
    decodeVdxFrames(video);
    return buildGhostAsset(video);
}

TEST(GhostAssetBuild, AnActorFirstSeenInFrame5At15FramesPerSecondStartsAtAThirdOfASecond) {
    const GhostAsset asset = assetOf(ghostClip(15, 5, 9, {}));
    ASSERT_EQ(asset.frames.size(), 9u);
    EXPECT_EQ(asset.firstActorFrame, 5u);
    EXPECT_EQ(asset.actorEndFrame, 9u);
    EXPECT_DOUBLE_EQ(asset.frameRate, 15.0);
    EXPECT_DOUBLE_EQ(asset.actorStartTime, 5.0 / 15.0);
    ASSERT_NE(asset.audio, nullptr);
    EXPECT_TRUE(asset.audio->empty()) << "a clip without sound still makes an asset";
    EXPECT_NE(asset.loadId, 0u);
}

TEST(GhostAssetBuild, AHeaderRateOf0Means15AndTheSoundIsCopied) {
    const testing::Bytes tone = {0x80, 0xC0, 0xFF, 0xC0, 0x80, 0x40, 0x00, 0x40};
    const GhostAsset asset = assetOf(ghostClip(0, 2, 4, tone));
    EXPECT_DOUBLE_EQ(asset.frameRate, 15.0);
    EXPECT_DOUBLE_EQ(asset.actorStartTime, 2.0 / 15.0);
    ASSERT_NE(asset.audio, nullptr);
    EXPECT_EQ(*asset.audio, tone);
    const GhostAsset copy = asset;
    EXPECT_EQ(copy.audio, asset.audio) << "copies share the sound";
}

TEST(GhostAssetBuild, AClipWithoutActorFramesFails) {
    try {
        (void)assetOf(ghostClip(15, 99, 4, {}));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), ghostNoActorMessage);
    }
}

TEST(GhostAssetBuild, EveryLoadHasItsOwnId) {
    const testing::Bytes clip = ghostClip(15, 1, 3, {});
    EXPECT_NE(assetOf(clip).loadId, assetOf(clip).loadId);
}

class GhostAssetLoad : public ::testing::Test {
protected:
    void SetUp() override { savedRoot = getAssetRoot(); }
    void TearDown() override { assetRootDir = savedRoot; }
    std::filesystem::path savedRoot;
};

TEST_F(GhostAssetLoad, ReadsMGhostbFromTheMcArchive) {
    testing::TempDir dir{"tavrin-ghost-asset"};
    const testing::Bytes tone = {1, 2, 3, 4};
    testing::writeHvbPair(dir.path(), "MC", testing::buildHvb({{"m_ghostb.vdx", ghostClip(0, 3, 6, tone)}}));
    assetRootDir = dir.path();
    const GhostAsset asset = loadGhostAsset();
    EXPECT_EQ(asset.frames.size(), 6u);
    EXPECT_EQ(asset.firstActorFrame, 3u);
    EXPECT_DOUBLE_EQ(asset.frameRate, 15.0);
    EXPECT_EQ(*asset.audio, tone);
}

TEST_F(GhostAssetLoad, AMissingEntryFailsWithTheLoadersText) {
    testing::TempDir dir{"tavrin-ghost-missing"};
    testing::writeHvbPair(dir.path(), "MC", testing::buildHvb({{"other.vdx", ghostClip(15, 1, 3, {})}}));
    assetRootDir = dir.path();
    try {
        (void)loadGhostAsset();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "VDX not found in RL: m_ghostb");
    }
}

}  // namespace
}  // namespace tavrin
