#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "support/lzss_writer.h"
#include "support/vdx_writer.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::ChunkSpec;
using testing::Palette;
using testing::Picture;

Bytes asBytes(const VdxBuffer& buffer) { return buffer ? *buffer : Bytes{}; }

std::string decodeError(VdxVideo& video, const VdxDecodeBase& base = {}, std::uint16_t flags = 0) {
    try {
        decodeVdx(video, base, flags);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A fixture video: what was written and the pictures it must decode to.
struct Story {
    std::vector<ChunkSpec> chunks;
    std::vector<Picture> pictures;  // one per frame
    std::vector<Palette> palettes;  // one per frame
    Bytes pcm;
};

Story makeStory(int width, int height, std::uint32_t seed, bool coded) {
    std::mt19937 random(seed);
    Story story;
    Palette palette = testing::randomPalette(random);
    Picture picture = testing::randomTwoColourPicture(width, height, random);
    story.chunks.push_back(testing::audioChunk({1, 2, 3}, coded));
    story.chunks.push_back(testing::bitmapChunk(picture, palette, coded));
    story.pictures.push_back(picture);
    story.palettes.push_back(palette);
    story.pcm = {1, 2, 3};
    for (int i = 0; i < 12; ++i) {
        if (i % 4 == 3) {
            story.chunks.push_back(testing::repeatChunk());
        } else {
            std::map<int, testing::Rgb> update;
            if (i % 3 == 1) {
                for (int n = 0; n < 5; ++n) {
                    const int entry = static_cast<int>(random() % 256);
                    update[entry] = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                     static_cast<std::uint8_t>(random())};
                }
                for (const auto& [entry, rgb] : update) {
                    for (int k = 0; k < 3; ++k) palette[3 * entry + k] = rgb[k];
                }
            }
            const Picture next = testing::mutatePicture(picture, 0.3, random);
            story.chunks.push_back(testing::deltaChunk(testing::encodeDelta(picture, next, update), coded && i % 2));
            picture = next;
        }
        story.pictures.push_back(picture);
        story.palettes.push_back(palette);
        if (i == 5) {
            story.chunks.push_back(testing::audioChunk({9, 8}, false));
            story.chunks.push_back(ChunkSpec{0x10, {7, 7, 7}, true});  // other types are skipped
            story.pcm.insert(story.pcm.end(), {9, 8});
        }
    }
    return story;
}

void expectFramesMatch(const VdxVideo& video, const Story& story) {
    ASSERT_EQ(video.rgbFrames.size(), story.pictures.size());
    ASSERT_EQ(video.indexFrames.size(), story.pictures.size());
    ASSERT_EQ(video.framePalettes.size(), story.pictures.size());
    for (std::size_t i = 0; i < story.pictures.size(); ++i) {
        EXPECT_EQ(asBytes(video.indexFrames[i]), story.pictures[i].indices) << "frame " << i;
        EXPECT_EQ(asBytes(video.rgbFrames[i]), testing::pictureToRgb(story.pictures[i], story.palettes[i])) << "frame " << i;
        EXPECT_EQ(video.framePalettes[i], story.palettes[i]) << "frame " << i;
    }
    EXPECT_EQ(video.palette, story.palettes.back());
    EXPECT_EQ(video.pcm, story.pcm);
}

TEST(DecodeVdx, FramesMatchTheSourcePicturesPixelForPixel) {
    for (bool coded : {false, true}) {
        const Story story = makeStory(48, 32, 5, coded);
        VdxVideo video = parseVdxFromVector("story.vdx", testing::buildVdx(story.chunks));
        decodeVdxFrames(video);
        EXPECT_EQ(video.width, 48);
        EXPECT_EQ(video.height, 32);
        expectFramesMatch(video, story);
        // Repeat frames share the previous frame's buffers.
        EXPECT_EQ(video.rgbFrames[4].get(), video.rgbFrames[3].get());
        EXPECT_EQ(video.indexFrames[4].get(), video.indexFrames[3].get());
        EXPECT_NE(video.rgbFrames[3].get(), video.rgbFrames[2].get());
        // The bytes and the index are dropped; the decoded flag is the caller's.
        EXPECT_TRUE(video.chunks.empty());
        EXPECT_TRUE(video.ownedBytes.empty());
        EXPECT_TRUE(video.data.empty());
        EXPECT_FALSE(video.decoded);
        EXPECT_FALSE(video.paletteMerged);
        EXPECT_EQ(video.decodeFlags, 0);
    }
    bool logged = false;
    for (const std::string& line : logSnapshot()) {
        logged |= line.find("decoded story frames=13 audio-bytes=5 dimensions=48x32 flags=0x0000") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(DecodeVdx, RepeatBeforeAnyPictureIsIgnoredAndASecondDecodeAddsNothing) {
    std::mt19937 random(1);
    const Picture picture = testing::randomTwoColourPicture(8, 8, random);
    const Palette palette = testing::randomPalette(random);
    VdxVideo video = parseVdxFromVector("r", testing::buildVdx({testing::repeatChunk(),
                                                                 testing::bitmapChunk(picture, palette)}));
    decodeVdxFrames(video);
    EXPECT_EQ(video.rgbFrames.size(), 1u);
    decodeVdxFrames(video);
    EXPECT_EQ(video.rgbFrames.size(), 1u);
    EXPECT_EQ(video.palette, Palette{});  // the set-up palette of the second call
}

TEST(DecodeVdx, DecodesAreReentrant) {
    const Story story = makeStory(64, 40, 9, true);
    const Bytes file = testing::buildVdx(story.chunks);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                VdxVideo video = parseVdxFromSpan("par", file);
                decodeVdxFrames(video);
                for (std::size_t i = 0; i < story.pictures.size(); ++i) {
                    if (asBytes(video.indexFrames[i]) != story.pictures[i].indices) ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(DecodeVdx, MalformedInputsGiveTheirErrorTexts) {
    std::mt19937 random(2);
    const Palette palette = testing::randomPalette(random);
    const Picture small = testing::randomTwoColourPicture(8, 8, random);
    const Picture wider = testing::randomTwoColourPicture(12, 8, random);
    const Bytes bitmap = testing::bitmapPayload(small, palette);
    const Bytes depth9 = testing::bitmapPayloadRaw(2, 2, 9, Bytes(3 * 512, 0), Bytes(16, 0));
    Bytes cutBlocks = bitmap;
    cutBlocks.pop_back();
    const Bytes goodDelta = testing::DeltaWriter().fill(1, 3).payload();

    struct Case {
        const char* what;
        std::vector<ChunkSpec> chunks;
        std::uint16_t flags;
        std::string error;
    } cases[] = {
        {"broken LZSS in an ignored type", {ChunkSpec{0x10, {}, false}}, 0, ""},
        {"bitmap header of 5 bytes", {ChunkSpec{0x20, {1, 0, 1, 0, 0}}}, 0, "Truncated VDX bitmap header in bad"},
        {"zero tiles across", {ChunkSpec{0x20, testing::bitmapPayloadRaw(0, 2, 0, {0, 0, 0}, {})}}, 0,
         "Invalid VDX bitmap dimensions in bad"},
        {"4097 tiles down", {ChunkSpec{0x20, testing::bitmapPayloadRaw(1, 4097, 0, {0, 0, 0}, {})}}, 0,
         "Invalid VDX bitmap dimensions in bad"},
        {"depth 9", {ChunkSpec{0x20, depth9}}, 0, "Invalid VDX bitmap payload in bad"},
        {"blocks one byte short", {ChunkSpec{0x20, cutBlocks}}, 0, "Invalid VDX bitmap payload in bad"},
        {"a wider second bitmap", {ChunkSpec{0x20, bitmap}, ChunkSpec{0x20, testing::bitmapPayload(wider, palette)}}, 0,
         "Invalid VDX bitmap payload in bad"},
        {"a delta first", {ChunkSpec{0x25, goodDelta}}, 0, "Invalid VDX delta payload in bad"},
        {"a broken delta", {ChunkSpec{0x20, bitmap}, ChunkSpec{0x25, {0, 0, 0x60, 1}}}, 0,
         "Invalid VDX delta payload in bad"},
        {"still with depth 9", {ChunkSpec{0x20, depth9}}, vdxFlagStill, "Invalid VDX foreground still in bad"},
        {"palette-only with depth 9", {ChunkSpec{0x20, depth9}}, vdxFlagPaletteOnly, "Invalid VDX bitmap palette in bad"},
        {"palette-only ignores missing blocks", {ChunkSpec{0x20, cutBlocks}}, vdxFlagPaletteOnly, ""},
    };
    // The broken LZSS case: a coded chunk whose stream has no end marker.
    cases[0].chunks[0].payload = {};
    for (Case& c : cases) {
        Bytes file = testing::buildVdx(c.chunks);
        if (std::string(c.what) == "broken LZSS in an ignored type") {
            file = testing::vdxHeader();
            const Bytes chunk = testing::rawChunk(0x10, 0x77, 2, 0x0F, 4, {0xFF, 1});
            file.insert(file.end(), chunk.begin(), chunk.end());
            c.error = "Invalid compressed VDX chunk in bad: LZSS stream has no end marker";
        }
        VdxVideo video = parseVdxFromVector("bad.vdx", file);
        EXPECT_EQ(decodeError(video, {}, c.flags), c.error) << c.what;
        if (!c.error.empty()) {
            EXPECT_FALSE(video.chunks.empty()) << c.what;  // kept after a failure
        }
    }

    // Bad LZSS bit count in a coded audio chunk.
    Bytes file = testing::vdxHeader();
    const Bytes chunk = testing::rawChunk(0x80, 0x77, 3, 0x0F, 0, {0, 0, 0});
    file.insert(file.end(), chunk.begin(), chunk.end());
    VdxVideo audio = parseVdxFromVector("snd", file);
    EXPECT_EQ(decodeError(audio), "Invalid compressed VDX chunk in snd: Invalid LZSS length bit count");

    // A previous frame of another size (frames already present before the decode).
    VdxVideo changed = parseVdxFromVector("chg", testing::buildVdx({testing::deltaChunk(goodDelta)}));
    changed.width = 4;
    changed.height = 4;
    changed.rgbFrames.push_back(std::make_shared<const Bytes>(12));
    changed.indexFrames.push_back(std::make_shared<const Bytes>(4));
    changed.framePalettes.push_back({});
    EXPECT_EQ(decodeError(changed), "VDX delta frame dimensions changed in chg");
}

TEST(DecodeVdx, FailureKeepsEarlierFrames) {
    std::mt19937 random(4);
    const Picture picture = testing::randomTwoColourPicture(8, 8, random);
    const Palette palette = testing::randomPalette(random);
    VdxVideo video = parseVdxFromVector("half", testing::buildVdx({testing::bitmapChunk(picture, palette),
                                                                    testing::repeatChunk(),
                                                                    testing::deltaChunk({0, 0, 0x10})}));
    EXPECT_EQ(decodeError(video), "Invalid VDX delta payload in half");
    EXPECT_EQ(video.rgbFrames.size(), 2u);
    EXPECT_EQ(video.chunks.size(), 3u);
}

TEST(DecodeVdx, TinyFilesCannotClaimHugeDecodedMemory) {
    // A palette-only bitmap may claim 16384 x 16384 pixels (1 GiB a frame) with a
    // payload of a few bytes; three such pictures exceed the bound before any
    // buffer is made.
    const Bytes claim = testing::bitmapPayloadRaw(4096, 4096, 0, {1, 2, 3}, {});
    VdxVideo video = parseVdxFromVector(
        "big", testing::buildVdx({ChunkSpec{0x20, claim}, ChunkSpec{0x25, {0, 0}}, ChunkSpec{0x25, {0, 0}}}));
    EXPECT_EQ(decodeError(video, {}, vdxFlagPaletteOnly), "VDX decoded data exceeds the memory limit in big");
    EXPECT_TRUE(video.rgbFrames.empty());

    // Bitmaps that draw must carry their blocks: no buffer is made for a claim
    // the payload cannot fill.
    VdxVideo drawn = parseVdxFromVector("drawn", testing::buildVdx({ChunkSpec{0x20, claim}}));
    EXPECT_EQ(decodeError(drawn), "Invalid VDX bitmap payload in drawn");

    // Repeat chunks cost only a palette each, yet they are bounded too.
    const std::size_t repeats = vdxDecodedBytesLimit / vdxPaletteBytes + 1;
    Bytes many = testing::vdxHeader();
    many.resize(many.size() + repeats * 8, 0);  // a repeat chunk is eight zero bytes
    VdxVideo repeated = parseVdxFromVector("rep", std::move(many));
    EXPECT_EQ(decodeError(repeated), "VDX decoded data exceeds the memory limit in rep");
}

// Flags and base pictures.
struct FlagFixture : ::testing::Test {
    std::mt19937 random{8};
    Palette basePalette = testing::randomPalette(random);
    Palette videoPalette = testing::randomPalette(random);
    Picture background = testing::randomTwoColourPicture(16, 8, random);
    Picture first = testing::randomTwoColourPicture(16, 8, random);
    Bytes baseRgb = testing::pictureToRgb(background, basePalette);

    VdxDecodeBase base() const {
        VdxDecodeBase b;
        b.baseRgb = baseRgb;
        b.baseIndices = background.indices;
        b.basePalette = basePalette;
        return b;
    }
};

TEST_F(FlagFixture, ProtectedDeltasKeepTheFramePaletteAndTheProtectedPixels) {
    Picture next = first;
    next.at(0, 0) = 77;
    std::map<int, testing::Rgb> update = {{77, {1, 2, 3}}};
    const Bytes delta = testing::DeltaWriter().palette(update).pixels({77, 255, 255, 255, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}).payload();
    const Bytes file = testing::buildVdx({testing::bitmapChunk(first, videoPalette), testing::deltaChunk(delta)});

    Bytes overlay(16 * 8, 0);
    overlay[16] = 255;  // row 1, column 0: protected
    overlay[1] = 200;  // colour 255 at (1,0) paints 200
    VdxDecodeBase b = base();
    b.overlay = overlay;
    VdxVideo video = parseVdxFromVector("p", file);
    decodeVdx(video, b, vdxFlagProtectedDeltas);
    ASSERT_EQ(video.rgbFrames.size(), 2u);
    // The bitmap only loaded its palette: frame 0 is the base picture.
    EXPECT_EQ(asBytes(video.indexFrames[0]), background.indices);
    EXPECT_EQ(asBytes(video.rgbFrames[0]), baseRgb);
    EXPECT_EQ(video.framePalettes[0], basePalette);
    EXPECT_EQ(video.framePalettes[1], basePalette);  // the delta's update is not committed
    const Bytes& plane = *video.indexFrames[1];
    EXPECT_EQ(plane[0], 77);
    EXPECT_EQ(plane[1], 200);
    EXPECT_EQ(plane[16 * 1], background.indices[16]);  // protected pixel kept
    EXPECT_EQ(plane[16 * 1 + 1], 5);
    // RGB through the old colours.
    EXPECT_EQ((*video.rgbFrames[1])[0], basePalette[3 * 77]);
    EXPECT_EQ(video.decodeFlags, vdxFlagProtectedDeltas);

    // With 0x0020 instead the same delta commits the chunk palette, which also
    // holds the bitmap's colours.
    VdxVideo committed = parseVdxFromVector("c", file);
    decodeVdx(committed, b, vdxFlagPaletteOnly);
    Palette expected = videoPalette;
    expected[3 * 77] = 1;
    expected[3 * 77 + 1] = 2;
    expected[3 * 77 + 2] = 3;
    EXPECT_EQ(committed.framePalettes[1], expected);
    EXPECT_EQ(committed.framePalettes[0], basePalette);
    EXPECT_EQ((*committed.indexFrames[1])[1], 255);  // no protect plane without 0x0080
}

TEST_F(FlagFixture, PaletteOnlyWithoutBaseIndicesPaintsRgbOnly) {
    Picture next = first;
    const Bytes delta = testing::DeltaWriter().fill(1, 9).payload();
    VdxDecodeBase b;
    b.baseRgb = baseRgb;
    VdxVideo video = parseVdxFromVector("rgb", testing::buildVdx({testing::bitmapChunk(first, videoPalette),
                                                                   testing::deltaChunk(delta)}));
    decodeVdx(video, b, vdxFlagPaletteOnly);
    ASSERT_EQ(video.rgbFrames.size(), 2u);
    EXPECT_EQ(asBytes(video.rgbFrames[0]), baseRgb);
    EXPECT_TRUE(video.indexFrames[0]->empty());
    EXPECT_TRUE(video.indexFrames[1]->empty());
    Bytes expected = baseRgb;
    for (int k = 0; k < 16; ++k) {
        const std::size_t at = 3 * static_cast<std::size_t>((k / 4) * 16 + k % 4);
        for (int c = 0; c < 3; ++c) expected[at + c] = videoPalette[27 + c];  // the chunk palette's colour 9
    }
    EXPECT_EQ(asBytes(video.rgbFrames[1]), expected);
}

TEST_F(FlagFixture, DeltaFirstStartsFromTheBase) {
    VdxVideo video = parseVdxFromVector("d", testing::buildVdx({testing::deltaChunk(testing::DeltaWriter().skip(1).fill(1, 3).payload())}));
    video.width = 16;
    video.height = 8;
    decodeVdx(video, base(), 0);
    ASSERT_EQ(video.rgbFrames.size(), 1u);
    Picture expected = background;
    for (int k = 0; k < 16; ++k) expected.at(4 + k % 4, k / 4) = 3;
    EXPECT_EQ(asBytes(video.indexFrames[0]), expected.indices);
    EXPECT_EQ(asBytes(video.rgbFrames[0]), testing::pictureToRgb(expected, basePalette));
}

TEST_F(FlagFixture, StillIsPastedOverTheOverlay) {
    Picture still{16, 8, Bytes(16 * 8, 255)};
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) still.at(x, y) = 12;
    }
    Bytes overlay = background.indices;
    const Bytes file = testing::buildVdx({testing::bitmapChunk(still, videoPalette)});

    VdxDecodeBase b = base();
    b.overlay = overlay;
    VdxVideo pasted = parseVdxFromVector("s", file);
    decodeVdx(pasted, b, vdxFlagStill);
    Bytes expected = overlay;
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) expected[y * 16 + x] = 12;
    }
    EXPECT_EQ(asBytes(pasted.indexFrames[0]), expected);
    EXPECT_EQ(pasted.framePalettes[0], basePalette);  // the still's palette is not committed
    EXPECT_EQ(asBytes(pasted.rgbFrames[0]), testing::pictureToRgb(Picture{16, 8, expected}, basePalette));

    VdxVideo shape = parseVdxFromVector("s", file);
    decodeVdx(shape, b, vdxFlagStill | vdxFlagStillShape);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) expected[y * 16 + x] = 255;
    }
    EXPECT_EQ(asBytes(shape.indexFrames[0]), expected);

    // An overlay of the wrong size: pasted into a zero plane.
    b.overlay = std::span<const std::uint8_t>(overlay.data(), 10);
    VdxVideo zero = parseVdxFromVector("s", file);
    decodeVdx(zero, b, vdxFlagStill);
    Bytes zeros(16 * 8, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) zeros[y * 16 + x] = 12;
    }
    EXPECT_EQ(asBytes(zero.indexFrames[0]), zeros);
}

TEST_F(FlagFixture, LockBaseColoursKeepsTheColoursTheBackgroundUses) {
    Picture twoColours{16, 8, Bytes(16 * 8, 0)};
    twoColours.at(3, 3) = 200;
    VdxDecodeBase b;
    b.baseIndices = twoColours.indices;
    b.basePalette = basePalette;
    b.lockBaseColours = true;
    VdxVideo video = parseVdxFromVector("lock", testing::buildVdx({testing::bitmapChunk(first, videoPalette),
                                                                    testing::bitmapChunk(first, videoPalette)}));
    decodeVdx(video, b, 0);
    EXPECT_TRUE(video.paletteMerged);
    Palette expected = videoPalette;
    for (int entry : {0, 200}) {
        for (int c = 0; c < 3; ++c) expected[3 * entry + c] = basePalette[3 * entry + c];
    }
    EXPECT_EQ(video.framePalettes[0], expected);
    EXPECT_EQ(video.framePalettes[1], videoPalette);  // the second bitmap loads all 256
}

// Streaming decoder.
TEST(VdxStream, DecodesOneFrameAtATime) {
    std::mt19937 random(6);
    const Palette palette = testing::randomPalette(random);
    const Picture first = testing::randomTwoColourPicture(16, 8, random);
    const Picture second = testing::mutatePicture(first, 0.5, random);
    const Bytes file = testing::buildVdx({testing::audioChunk({5, 6}, true), testing::bitmapChunk(first, palette, true),
                                          testing::repeatChunk(),
                                          testing::deltaChunk(testing::encodeDelta(first, second))});
    VdxVideo video = parseVdxFromVector("loose.vdx", file);
    VdxStream stream(video);
    EXPECT_EQ(stream.frameChunkCount, 3u);
    collectVdxAudio(stream);
    EXPECT_EQ(video.pcm, (Bytes{5, 6}));
    EXPECT_EQ(stream.nextChunk, 0u);

    ASSERT_TRUE(decodeNextVdxFrame(stream));
    ASSERT_EQ(video.rgbFrames.size(), 1u);
    const auto* buffer = video.rgbFrames[0].get();
    EXPECT_EQ(*video.rgbFrames[0], testing::pictureToRgb(first, palette));
    EXPECT_EQ(video.palette, palette);
    ASSERT_TRUE(decodeNextVdxFrame(stream));  // the repeat
    EXPECT_EQ(*video.rgbFrames[0], testing::pictureToRgb(first, palette));
    ASSERT_TRUE(decodeNextVdxFrame(stream));
    EXPECT_EQ(*video.rgbFrames[0], testing::pictureToRgb(second, palette));
    EXPECT_EQ(video.rgbFrames[0].get(), buffer);  // one buffer for every frame
    EXPECT_EQ(stream.indexPlane, second.indices);
    EXPECT_FALSE(decodeNextVdxFrame(stream));
}

TEST(VdxStream, EveryFrameIsItsPictureThroughThePaletteInForce) {
    // Deltas with and without palette updates: an update recolours pixels the
    // delta does not paint, so the whole frame follows the new palette.
    for (bool coded : {false, true}) {
        const Story story = makeStory(48, 32, 12, coded);
        VdxVideo video = parseVdxFromVector("story.vdx", testing::buildVdx(story.chunks));
        VdxStream stream(video);
        for (std::size_t i = 0; i < story.pictures.size(); ++i) {
            ASSERT_TRUE(decodeNextVdxFrame(stream)) << i;
            EXPECT_EQ(*video.rgbFrames[0], testing::pictureToRgb(story.pictures[i], story.palettes[i])) << i;
            EXPECT_EQ(stream.indexPlane, story.pictures[i].indices) << i;
            EXPECT_EQ(video.palette, story.palettes[i]) << i;
        }
        EXPECT_FALSE(decodeNextVdxFrame(stream));
    }
}

TEST(VdxStream, Errors) {
    std::mt19937 random(6);
    const Palette palette = testing::randomPalette(random);
    const Picture small = testing::randomTwoColourPicture(8, 8, random);
    const Picture wide = testing::randomTwoColourPicture(12, 8, random);
    struct Case {
        const char* what;
        std::vector<ChunkSpec> chunks;
        std::string error;
    } cases[] = {
        {"delta first", {testing::deltaChunk({0, 0})}, "VDX delta frame has no reference frame in s"},
        {"size changes", {testing::bitmapChunk(small, palette), testing::bitmapChunk(wide, palette)},
         "VDX frame dimensions changed in s"},
        {"short header", {ChunkSpec{0x20, {1, 0}}}, "Truncated VDX bitmap header in s"},
        {"no tiles", {ChunkSpec{0x20, testing::bitmapPayloadRaw(1, 0, 0, {0, 0, 0}, {})}}, "Invalid VDX bitmap dimensions in s"},
        {"claim without blocks", {ChunkSpec{0x20, testing::bitmapPayloadRaw(4096, 4096, 0, {0, 0, 0}, {})}},
         "Invalid VDX bitmap payload in s"},
        {"bad delta", {testing::bitmapChunk(small, palette), testing::deltaChunk({0, 0, 0x7F})}, "Invalid VDX delta payload in s"},
    };
    for (const Case& c : cases) {
        VdxVideo video = parseVdxFromVector("s", testing::buildVdx(c.chunks));
        VdxStream stream(video);
        std::string error;
        try {
            while (decodeNextVdxFrame(stream)) {
            }
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.what;
    }
    // Coded payload errors in the stream.
    Bytes file = testing::vdxHeader();
    const Bytes chunk = testing::rawChunk(0x20, 0x77, 1, 0x0F, 4, {0x00});
    file.insert(file.end(), chunk.begin(), chunk.end());
    VdxVideo video = parseVdxFromVector("z", file);
    VdxStream stream(video);
    try {
        decodeNextVdxFrame(stream);
        ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid compressed VDX chunk in z: LZSS stream has no end marker");
    }
}

}  // namespace
}  // namespace tavrin
