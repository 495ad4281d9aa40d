// How a music stream ends: the fade that bounds a release, the silence test
// of a rendered block, and the release played into a stream on the simulated
// device, ending on a period of silence that the device has played.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/release_tail.h"
#include "music_test_support.h"
#include "support/fake_audio_device.h"
#include "support/spectrum.h"

namespace tavrin {
namespace {

using testing::FakeAudioDevice;
using testing::ScopedAudioDevice;

constexpr std::uint32_t tailRate = 44100;

TEST(ReleaseFade, HoldsThenFallsAlongAHalfCosineToNothingAtTheLimit) {
    const ReleaseFade fade = releaseFadeFor(tailRate);
    EXPECT_EQ(fade.limit, 11025u) << "250 ms";
    EXPECT_EQ(fade.fade, 4410u) << "100 ms";
    const std::uint32_t start = fade.limit - fade.fade;
    struct Case {
        std::uint64_t frame;
        float gain;
    };
    const Case cases[] = {{0, 1.0f}, {start - 1, 1.0f}, {start, 1.0f}, {start + fade.fade / 2, 0.5f},
                          {fade.limit - 1, 0.0f}, {fade.limit, 0.0f}, {fade.limit * 4, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(fade.gainAt(c.frame), c.gain, 1e-3) << c.frame;
    // Never rising, and no step: the steepest fall of a half cosine over the
    // fade's frames.
    const float steepest = static_cast<float>(std::numbers::pi / 2 / fade.fade);
    for (std::uint64_t frame = start; frame < fade.limit; ++frame) {
        const float fall = fade.gainAt(frame) - fade.gainAt(frame + 1);
        ASSERT_GE(fall, 0.0f) << frame;
        ASSERT_LE(fall, steepest * 1.01f) << frame;
    }
}

TEST(ReleaseFade, ShapesABlockAndTellsWhetherItIsSilent) {
    const ReleaseFade fade = releaseFadeFor(tailRate);
    struct Case {
        float level;
        bool silent;
    };
    // -90 dB of full scale is one step of a 16-bit sample.
    for (const Case c : {Case{0.0f, true}, Case{2e-5f, true}, Case{1e-4f, false}, Case{0.5f, false}}) {
        std::vector<float> block(64 * 2, c.level);
        block[5] = -c.level;
        EXPECT_EQ(shapeReleaseBlock(block.data(), 64, 0, fade), c.silent) << c.level;
        EXPECT_EQ(block[0], c.level) << "before the fade the block is untouched";
    }
    for (const std::int16_t level : {0, 1, 2, 3000}) {
        std::vector<std::int16_t> block(64 * 2, level);
        block[7] = static_cast<std::int16_t>(-level);
        EXPECT_EQ(shapeReleaseBlock(block.data(), 64, 0, fade), level <= 1) << level;
    }
    // A block across the fade's middle takes the gain of each of its frames;
    // one past the limit is silence.
    std::vector<float> middle(8 * 2, 1.0f);
    const std::uint64_t at = fade.limit - fade.fade / 2 - 4;
    EXPECT_FALSE(shapeReleaseBlock(middle.data(), 8, at, fade));
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(middle[2 * i + 1], fade.gainAt(at + i)) << i;
    std::vector<std::int16_t> past(8 * 2, 30000);
    EXPECT_TRUE(shapeReleaseBlock(past.data(), 8, fade.limit, fade));
}

TEST(ReleaseSilence, EndsAReleaseOnlyAfterFiveMillisecondsOfSilenceInARow) {
    // 220 frames at 44.1 kHz, whatever sizes the blocks come in.
    struct Block {
        bool silent;
        std::uint32_t frames;
        bool over;
    };
    const struct {
        const char* what;
        std::vector<Block> blocks;
    } cases[] = {
        {"a whole silent block", {{true, 220, true}}},
        {"a block longer than the run", {{true, 1764, true}}},
        {"a single silent frame (a zero crossing)", {{false, 220, false}, {true, 1, false}, {false, 220, false}}},
        {"short silent blocks that add up", {{true, 100, false}, {true, 100, false}, {true, 20, true}}},
        {"sound between them starts the count again", {{true, 200, false}, {false, 1, false}, {true, 200, false}}},
        {"one frame short", {{true, 219, false}, {false, 5, false}, {true, 219, false}, {true, 1, true}}},
    };
    for (const auto& c : cases) {
        SilenceRun run(tailRate);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(run.add(c.blocks[i].silent, c.blocks[i].frames), c.blocks[i].over) << c.what << ", block " << i;
        }
    }
}

// A synthesizer after its notes were released: a 440 Hz tone from frame
// `frame` on (continuing a song's tone without a step) whose level falls by
// `dbPerSecond` (0: it holds), counting the frames it rendered.
struct ReleasingTone {
    double level = 0.5;
    double dbPerSecond = 0;
    std::uint64_t frame = 0;
    std::uint64_t rendered = 0;

    float next() {
        const double gain = level * std::pow(10.0, -dbPerSecond * static_cast<double>(rendered) / tailRate / 20);
        const double value = gain * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(frame) / tailRate);
        ++frame;
        return static_cast<float>(value);
    }
    ReleaseRender render(StreamSampleFormat format) {
        return [this, format](void* buffer, std::uint32_t frames) {
            for (std::uint32_t i = 0; i < frames; ++i) {
                const float value = next();
                ++rendered;
                if (format == StreamSampleFormat::float32) {
                    static_cast<float*>(buffer)[2 * i] = static_cast<float*>(buffer)[2 * i + 1] = value;
                } else {
                    const auto sample = static_cast<std::int16_t>(value * 32767.0f);
                    static_cast<std::int16_t*>(buffer)[2 * i] = static_cast<std::int16_t*>(buffer)[2 * i + 1] = sample;
                }
            }
        };
    }
};

class ReleaseTail : public ::testing::TestWithParam<StreamSampleFormat> {
protected:
    // A started stream on the simulated device holding `queued` frames of a
    // steady tone, as a song leaves it.
    std::unique_ptr<RenderStream> songStream(std::uint32_t queued) {
        std::unique_ptr<RenderStream> stream = audioDevice().openStream({tailRate, GetParam()});
        EXPECT_TRUE(stream && stream->start());
        ReleasingTone song;
        void* buffer = stream->getBuffer(queued);
        song.render(GetParam())(buffer, queued);
        stream->releaseBuffer(queued, false);
        return stream;
    }
    std::vector<float> played() { return testing::channelOf(device.lastStream()->playedSamples(), 0); }

    FakeAudioDevice device;
    ScopedAudioDevice installed{device};
};

TEST_P(ReleaseTail, ANoteThatFallsSilentEndsOnItsOwnAndThenAPeriodOfSilence) {
    auto stream = songStream(1764);
    ReleasingTone release{0.5, 2000, 1764};  // 2 dB a millisecond
    std::atomic<std::uint64_t> dropouts{0};
    ASSERT_TRUE(playReleaseAndDrain(*stream, release.render(GetParam()), &dropouts));
    EXPECT_EQ(stream->padding(), std::optional<std::uint32_t>(0)) << "everything queued was played";
    EXPECT_EQ(dropouts.load(), 0u);
    // Not cut: it rendered until it was silent (-84 dB to -90 dB of full
    // scale after 39 to 42 ms), well before the limit.
    EXPECT_GE(release.rendered, 39u * tailRate / 1000);
    EXPECT_LT(release.rendered, 60u * tailRate / 1000);
    const std::vector<float> mono = played();
    const std::size_t end = testing::soundEnd(mono, testing::silentSample);
    EXPECT_LT(testing::levelBeforeEnd(mono, 44, 1e-4f), 2e-4f) << "it ends at its own quiet level";
    // The song, then the release straight after it, then silence: at least a
    // period of it.
    EXPECT_GT(end, 1764u + 35u * tailRate / 1000);
    EXPECT_GE(mono.size() - end, std::size_t{device.settings.periodFrames});
    EXPECT_LT(testing::peakAbs(std::span<const float>(mono).subspan(end)), testing::silentSample);
    // No step where the song hands over to its release.
    for (std::size_t i = 1700; i < 1830; ++i) ASSERT_LT(std::fabs(mono[i] - mono[i - 1]), 0.04f) << i;
}

TEST_P(ReleaseTail, ANoteThatCrossesZeroWhereTheDevicesSpaceEndsIsNotCut) {
    // The tail fills the device's free space in blocks of 5 ms, and the last
    // block of a fill can be a single frame: a note whose wave passes through
    // zero there still sounds. This one is zero on the first frame of every
    // piece it is asked for, and never falls.
    auto stream = songStream(882);
    ReleasingTone tone{0.5, 0, 882};
    const ReleaseRender toneRender = tone.render(GetParam());
    std::uint32_t calls = 0;
    std::uint32_t shortCalls = 0;
    const ReleaseRender crossing = [&](void* buffer, std::uint32_t frames) {
        toneRender(buffer, frames);
        const std::size_t sampleBytes = GetParam() == StreamSampleFormat::float32 ? sizeof(float) : sizeof(std::int16_t);
        std::memset(buffer, 0, 2 * sampleBytes);
        ++calls;
        if (frames < 8) ++shortCalls;
    };
    ASSERT_TRUE(playReleaseAndDrain(*stream, crossing, nullptr));
    ASSERT_GT(shortCalls, 0u) << "the device's space never ended in a short block: the case is not shown";
    EXPECT_EQ(tone.rendered, releaseFadeFor(tailRate).limit) << "the release was cut after " << calls << " blocks";
}

TEST_P(ReleaseTail, ANoteThatHoldsIsFadedOutByTheLimit) {
    auto stream = songStream(882);
    ReleasingTone release{0.5, 0, 882};  // never falls
    ASSERT_TRUE(playReleaseAndDrain(*stream, release.render(GetParam()), nullptr));
    const ReleaseFade fade = releaseFadeFor(tailRate);
    EXPECT_EQ(release.rendered, fade.limit) << "250 ms and not a frame more";
    const std::vector<float> mono = played();
    ASSERT_GE(mono.size(), 882u + fade.limit + device.settings.periodFrames);
    // Full level until the fade, half way down in its middle, nothing at the end.
    const auto peakAround = [&](std::size_t frame) {
        return testing::peakAbs(std::span<const float>(mono).subspan(882 + frame - 50, 100));
    };
    EXPECT_NEAR(peakAround(fade.limit - fade.fade - 100), 0.5f, 0.01f);
    EXPECT_NEAR(peakAround(fade.limit - fade.fade / 2), 0.25f, 0.01f);
    EXPECT_LT(testing::levelBeforeEnd(mono, 44), 1e-3f);
    EXPECT_EQ(testing::peakAbs(std::span<const float>(mono).subspan(882 + fade.limit)), 0.0f);
}

TEST_P(ReleaseTail, AStalledDeviceEndsTheWaitByItsLimit) {
    auto stream = songStream(1764);
    device.stallAfter(0);
    ReleasingTone release;
    const auto before = device.now();
    EXPECT_FALSE(playReleaseAndDrain(*stream, release.render(GetParam()), nullptr));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(device.now() - before);
    // The tail's time, the buffer's (40 ms), a period (10 ms) and 250 ms.
    EXPECT_GE(waited.count(), 550);
    EXPECT_LE(waited.count(), 600);
    EXPECT_EQ(release.rendered, 0u) << "a full device takes nothing";
    device.releaseStall();
}

TEST_P(ReleaseTail, ADeviceThatRunsDryIsCountedWhileTheReleaseSounds) {
    // The device plays its whole buffer at each event: every event finds it
    // empty.
    device.settings.periodFrames = device.settings.bufferFrames;
    auto stream = songStream(1764);
    ReleasingTone release;
    std::atomic<std::uint64_t> dropouts{0};
    ASSERT_TRUE(playReleaseAndDrain(*stream, release.render(GetParam()), &dropouts));
    // 250 ms of release in buffers of 40 ms: the events after the first fill.
    EXPECT_GE(dropouts.load(), 6u);
    EXPECT_LE(dropouts.load(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReleaseTail,
                         ::testing::Values(StreamSampleFormat::float32, StreamSampleFormat::pcm16),
                         [](const auto& info) {
                             return info.param == StreamSampleFormat::float32 ? std::string("Float")
                                                                              : std::string("Pcm16");
                         });

}  // namespace
}  // namespace tavrin
