// The frame pool shared by decodes on several threads (the intro predecode and
// the ghost loader decode while the main thread plays and releases videos).
// Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "support/vdx_writer.h"
#include "video/vdx_decode.h"
#include "video/vdx_frame_pool.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::ChunkSpec;
using testing::Picture;

Bytes movingVideo(std::uint32_t seed) {
    std::mt19937 random(seed);
    const testing::Palette palette = testing::randomPalette(random);
    Picture picture = testing::randomTwoColourPicture(32, 16, random);
    std::vector<ChunkSpec> chunks{testing::bitmapChunk(picture, palette, true)};
    for (int i = 0; i < 10; ++i) {
        const Picture next = testing::mutatePicture(picture, 0.4, random);
        chunks.push_back(testing::deltaChunk(testing::encodeDelta(picture, next), true));
        if (i % 3 == 0) chunks.push_back(testing::repeatChunk());
        picture = next;
    }
    return testing::buildVdx(chunks);
}

struct Handed {
    int video = 0;
    std::size_t frame = 0;
    VdxBuffer rgb;
    VdxBuffer indices;
};

TEST(VdxFramePoolThreads, TwoDecodersAndAReaderReleasingFramesAgreeOnEveryByte) {
    const Bytes files[2] = {movingVideo(41), movingVideo(42)};
    // What each video decodes to, made once before the threads start.
    std::vector<Bytes> expectedRgb[2], expectedIndices[2];
    for (int v = 0; v < 2; ++v) {
        VdxVideo video = parseVdxFromSpan("expected", files[v]);
        decodeVdxFrames(video);
        for (std::size_t i = 0; i < video.rgbFrames.size(); ++i) {
            expectedRgb[v].push_back(*video.rgbFrames[i]);
            expectedIndices[v].push_back(*video.indexFrames[i]);
        }
    }

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Handed> queue;
    int decodersLeft = 2;
    constexpr int rounds = 25;

    auto decoder = [&](int v) {
        for (int round = 0; round < rounds; ++round) {
            VdxVideo video = parseVdxFromSpan("moving", files[v]);
            decodeVdxFrames(video);
            std::lock_guard lock(mutex);
            // Every other frame goes to the reader; the rest go back to the
            // pool with the video, while the reader still holds its share.
            for (std::size_t i = round % 2; i < video.rgbFrames.size(); i += 2) {
                queue.push_back(Handed{v, i, video.rgbFrames[i], video.indexFrames[i]});
            }
            ready.notify_one();
        }
        std::lock_guard lock(mutex);
        --decodersLeft;
        ready.notify_one();
    };

    int mismatches = 0;
    std::size_t checked = 0;
    std::thread reader([&] {
        for (;;) {
            Handed handed;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !queue.empty() || decodersLeft == 0; });
                if (queue.empty()) return;
                handed = std::move(queue.front());
                queue.pop_front();
            }
            if (*handed.rgb != expectedRgb[handed.video][handed.frame]) ++mismatches;
            if (*handed.indices != expectedIndices[handed.video][handed.frame]) ++mismatches;
            ++checked;
            handed = {};  // the reader's release returns the buffers
            if (checked % 16 == 0) vdxFramePool().trim();
        }
    });
    std::thread first(decoder, 0), second(decoder, 1);
    first.join();
    second.join();
    reader.join();

    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 2u * rounds * 5);
    EXPECT_GT(vdxFramePool().counts().reused, 0u);
}

}  // namespace
}  // namespace tavrin
