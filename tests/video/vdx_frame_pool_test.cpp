#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "support/vdx_writer.h"
#include "video/vdx_decode.h"
#include "video/vdx_frame_pool.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::ChunkSpec;
using testing::Palette;
using testing::Picture;

// Takes a buffer, notes where its bytes live and lets it go back.
const std::uint8_t* takeAndReturn(VdxFramePool& pool, std::size_t size) {
    return pool.take(size)->data();
}

TEST(VdxFramePool, ReturnedBuffersAreTakenAgainNewestFirstAndBySize) {
    VdxFramePool pool(1000);
    auto a = pool.take(100);
    auto b = pool.take(100);
    const std::uint8_t* aBytes = a->data();
    const std::uint8_t* bBytes = b->data();
    EXPECT_EQ(a->size(), 100u);
    EXPECT_EQ(pool.counts().allocated, 2u);
    a.reset();
    b.reset();
    EXPECT_EQ(pool.counts().retainedBytes, 200u);
    EXPECT_EQ(pool.counts().retainedBuffers, 2u);

    // Another size is never served from these.
    auto other = pool.take(50);
    EXPECT_EQ(pool.counts().allocated, 3u);
    EXPECT_EQ(other->size(), 50u);

    // The buffer given back last (the warmest) comes first.
    auto first = pool.take(100);
    auto second = pool.take(100);
    EXPECT_EQ(first->data(), bBytes);
    EXPECT_EQ(second->data(), aBytes);
    EXPECT_EQ(pool.counts().reused, 2u);
    EXPECT_EQ(pool.counts().retainedBytes, 0u);

    // A buffer held by a reader stays out of the pool until its last owner goes.
    VdxBuffer reader = first;
    first.reset();
    EXPECT_EQ(pool.counts().retainedBuffers, 0u);
    EXPECT_TRUE(VdxFramePool::isPooled(reader));
    reader.reset();
    EXPECT_EQ(pool.counts().retainedBuffers, 1u);
    EXPECT_FALSE(VdxFramePool::isPooled(std::make_shared<const Bytes>(4)));
}

TEST(VdxFramePool, RetainsAtMostItsCapacityGivingTheLongestHeldBackFirst) {
    VdxFramePool pool(300);
    std::vector<std::shared_ptr<Bytes>> out;
    std::vector<const std::uint8_t*> bytes;
    for (int i = 0; i < 5; ++i) {
        out.push_back(pool.take(100));
        bytes.push_back(out.back()->data());
    }
    for (auto& buffer : out) buffer.reset();  // given back in order 0..4
    EXPECT_EQ(pool.counts().retainedBytes, 300u);
    EXPECT_EQ(pool.counts().retainedBuffers, 3u);
    // 0 and 1 went; 4, 3, 2 are there, newest first.
    std::vector<std::shared_ptr<Bytes>> again;
    for (int expected : {4, 3, 2}) {
        again.push_back(pool.take(100));
        EXPECT_EQ(again.back()->data(), bytes[expected]) << expected;
    }
    const std::uint64_t allocated = pool.counts().allocated;
    again.push_back(pool.take(100));
    EXPECT_EQ(pool.counts().allocated, allocated + 1);
    again.clear();

    // Across sizes: the longest-held goes first, whatever its size.
    pool.trim();
    auto small = pool.take(100);
    auto large = pool.take(250);
    small.reset();
    large.reset();  // 350 bytes would exceed 300: the small one goes
    EXPECT_EQ(pool.counts().retainedBytes, 250u);
    EXPECT_EQ(pool.counts().retainedBuffers, 1u);

    // A buffer larger than the whole bound is never kept.
    pool.trim();
    pool.take(301).reset();
    EXPECT_EQ(pool.counts().retainedBytes, 0u);

    // Lowering the bound gives back the longest-held buffers at once.
    pool.setCapacity(1000);
    auto x = pool.take(100), y = pool.take(100), z = pool.take(100);
    const std::uint8_t* zBytes = z->data();
    x.reset();
    y.reset();
    z.reset();
    pool.setCapacity(100);
    EXPECT_EQ(pool.counts().retainedBuffers, 1u);
    EXPECT_EQ(pool.counts().capacityBytes, 100u);
    EXPECT_EQ(takeAndReturn(pool, 100), zBytes);
}

TEST(VdxFramePool, AReleaseGivesBackWhatNobodyAskedForSinceThePreviousOne) {
    VdxFramePool pool(1000);
    auto stale = pool.take(100);
    auto used = pool.take(100);
    stale.reset();
    used.reset();
    pool.videoReleased();  // both were given back since the last release: kept
    EXPECT_EQ(pool.counts().retainedBuffers, 2u);

    // One is taken and given back again; the other sits through a whole cycle.
    pool.take(100).reset();
    auto late = pool.take(40);
    late.reset();
    pool.videoReleased();
    EXPECT_EQ(pool.counts().retainedBuffers, 2u);  // the one taken again and `late`
    EXPECT_EQ(pool.counts().retainedBytes, 140u);

    pool.videoReleased();  // nothing asked for anything since
    EXPECT_EQ(pool.counts().retainedBytes, 0u);

    // trim() empties the pool whenever it is called.
    pool.take(100).reset();
    pool.trim();
    EXPECT_EQ(pool.counts().retainedBytes, 0u);
}

TEST(VdxFramePool, BuffersOutlivingTheirPoolAreFreed) {
    std::shared_ptr<Bytes> survivor;
    {
        VdxFramePool pool(1000);
        survivor = pool.take(64);
        std::memset(survivor->data(), 7, survivor->size());
    }
    // The pool is gone; the buffer is intact, and freed when released (the
    // leak checker of the sanitizer build would report it otherwise).
    EXPECT_EQ((*survivor)[63], 7);
    survivor.reset();
}

// Videos for the decode tests: a bitmap, deltas with palette updates, repeats.
Bytes storyFile(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    Palette palette = testing::randomPalette(random);
    Picture picture = testing::randomTwoColourPicture(width, height, random);
    std::vector<ChunkSpec> chunks{testing::bitmapChunk(picture, palette, true)};
    for (int i = 0; i < 8; ++i) {
        std::map<int, testing::Rgb> update;
        if (i % 3 == 1) update[static_cast<int>(random() % 256)] = {1, 2, 3};
        const Picture next = testing::mutatePicture(picture, 0.3, random);
        chunks.push_back(testing::deltaChunk(testing::encodeDelta(picture, next, update), i % 2 == 0));
        if (i % 4 == 2) chunks.push_back(testing::repeatChunk());
        picture = next;
    }
    return testing::buildVdx(chunks);
}

std::vector<Bytes> frameBytes(const std::vector<VdxBuffer>& frames) {
    std::vector<Bytes> bytes;
    for (const VdxBuffer& frame : frames) bytes.push_back(frame ? *frame : Bytes{});
    return bytes;
}

// Fills the process's pool with buffers of these sizes holding `fill`.
void poisonPool(std::initializer_list<std::size_t> sizes, std::uint8_t fill, int count) {
    std::vector<std::shared_ptr<Bytes>> held;
    for (std::size_t size : sizes) {
        for (int i = 0; i < count; ++i) {
            held.push_back(vdxFramePool().take(size));
            std::memset(held.back()->data(), fill, size);
        }
    }
}

TEST(VdxFramePool, DecodesWriteTheSameFramesIntoWarmBuffersAsIntoFreshOnes) {
    // Every decode rule, once with an empty pool and once with a pool full of
    // buffers of the right sizes holding other bytes: the frames must not differ.
    std::mt19937 random(31);
    constexpr int w = 16, h = 8;
    const Palette basePalette = testing::randomPalette(random);
    const Picture background = testing::randomTwoColourPicture(w, h, random);
    const Bytes baseRgb = testing::pictureToRgb(background, basePalette);
    Bytes overlay = background.indices;
    overlay[5] = 255;
    Picture still{w, h, Bytes(w * h, 255)};
    for (int k = 0; k < 16; ++k) still.at(4 + k % 4, k / 4) = 12;
    const Bytes story = storyFile(w, h, 32);
    const Bytes stillFile = testing::buildVdx({testing::bitmapChunk(still, basePalette), testing::repeatChunk()});
    const Bytes deltaFirst = testing::buildVdx({testing::deltaChunk(testing::DeltaWriter().skip(1).fill(1, 3).payload())});

    struct Case {
        const char* what;
        const Bytes* file;
        std::uint16_t flags;
        bool rgb, indices, overlay, palette, lock;
        bool presetSize = false;
    } cases[] = {
        {"plain", &story, 0, false, false, false, false, false},
        {"plain over a base", &story, 0, true, true, false, true, true},
        {"palette-only with the whole base", &story, vdxFlagPaletteOnly, true, true, false, true, false},
        {"palette-only with base RGB only", &story, vdxFlagPaletteOnly, true, false, false, true, false},
        {"palette-only without a base", &story, vdxFlagPaletteOnly, false, false, false, false, false},
        {"protected deltas", &story, vdxFlagProtectedDeltas, true, true, true, true, false},
        {"still over the overlay", &stillFile, vdxFlagStill, true, true, true, true, false},
        {"still without an overlay", &stillFile, vdxFlagStill, false, false, false, false, false},
        {"still shape", &stillFile, vdxFlagStill | vdxFlagStillShape, true, true, true, true, false},
        {"delta first over the base", &deltaFirst, 0, true, true, false, true, false, true},
        {"delta first without base indices", &deltaFirst, 0, true, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        VdxDecodeBase base;
        if (c.rgb) base.baseRgb = baseRgb;
        if (c.indices) base.baseIndices = background.indices;
        if (c.overlay) base.overlay = overlay;
        if (c.palette) base.basePalette = basePalette;
        base.lockBaseColours = c.lock;
        auto decode = [&] {
            VdxVideo video = parseVdxFromVector("pool", *c.file);
            if (c.presetSize) {
                video.width = w;
                video.height = h;
            }
            decodeVdx(video, base, c.flags);
            return std::pair{frameBytes(video.rgbFrames), frameBytes(video.indexFrames)};
        };
        vdxFramePool().trim();
        const auto fresh = decode();
        vdxFramePool().trim();
        poisonPool({w * h, 3 * w * h}, 0xA5, 16);
        const auto warm = decode();
        EXPECT_GT(vdxFramePool().counts().reused, 0u) << c.what;
        EXPECT_EQ(warm.first, fresh.first) << c.what;
        EXPECT_EQ(warm.second, fresh.second) << c.what;
    }
}

TEST(VdxFramePool, DecodedFramesStaySharedAndIntactAfterTheirVideoGoes) {
    const Bytes file = storyFile(32, 16, 33);
    vdxFramePool().trim();
    VdxBuffer kept;
    Bytes keptBytes;
    {
        VdxVideo video = parseVdxFromVector("a", file);
        decodeVdxFrames(video);
        ASSERT_GE(video.rgbFrames.size(), 4u);
        EXPECT_TRUE(VdxFramePool::isPooled(video.rgbFrames[0]));
        EXPECT_TRUE(VdxFramePool::isPooled(video.indexFrames[0]));
        kept = video.rgbFrames[3];
        keptBytes = *kept;
    }
    // Every other buffer of the released video went back; the kept one did not.
    const VdxFramePool::Counts afterRelease = vdxFramePool().counts();
    EXPECT_GT(afterRelease.retainedBuffers, 0u);

    // A second video decoded now takes the returned buffers, never the kept one.
    VdxVideo second = parseVdxFromVector("b", storyFile(32, 16, 34));
    decodeVdxFrames(second);
    EXPECT_GT(vdxFramePool().counts().reused, afterRelease.reused);
    for (const VdxBuffer& frame : second.rgbFrames) EXPECT_NE(frame.get(), kept.get());
    EXPECT_EQ(*kept, keptBytes);
}

// The bytes of a video's distinct frame buffers.
std::uint64_t distinctFrameBytes(const VdxVideo& video) {
    std::set<const Bytes*> seen;
    std::uint64_t total = 0;
    for (const auto* frames : {&video.rgbFrames, &video.indexFrames}) {
        for (const VdxBuffer& frame : *frames) {
            if (frame && seen.insert(frame.get()).second) total += frame->size();
        }
    }
    return total;
}

TEST(VdxFramePool, ReleasingAVideoTrimsOnlyWhenItsFramesCameFromThePool) {
    vdxFramePool().trim();
    std::uint64_t smallBytes = 0;
    {
        VdxVideo small = parseVdxFromVector("a", storyFile(16, 8, 35));
        decodeVdxFrames(small);
        smallBytes = distinctFrameBytes(small);
    }
    ASSERT_GT(smallBytes, 0u);
    EXPECT_EQ(vdxFramePool().counts().retainedBytes, smallBytes);
    {
        // Frames made elsewhere: releasing these videos is no release for the pool.
        VdxVideo foreign;
        foreign.rgbFrames.push_back(std::make_shared<const Bytes>(12));
        VdxVideo streamed = parseVdxFromVector("s", storyFile(16, 8, 36));
        VdxStream stream(streamed);
        while (decodeNextVdxFrame(stream)) {
        }
        VdxVideo noFrames;
    }
    EXPECT_EQ(vdxFramePool().counts().retainedBytes, smallBytes);

    // A video of another size is decoded and released: the small buffers sat
    // through that whole cycle unasked, so they go; the large ones stay.
    VdxVideo large = parseVdxFromVector("b", storyFile(32, 16, 37));
    decodeVdxFrames(large);
    const std::uint64_t largeBytes = distinctFrameBytes(large);
    EXPECT_EQ(vdxFramePool().counts().retainedBytes, smallBytes);
    releaseVdxFrames(large);
    EXPECT_TRUE(large.rgbFrames.empty());
    EXPECT_TRUE(large.indexFrames.empty());
    EXPECT_EQ(vdxFramePool().counts().retainedBytes, largeBytes);
}

}  // namespace
}  // namespace tavrin
