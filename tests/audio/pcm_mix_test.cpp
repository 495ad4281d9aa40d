#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/pcm_mix.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<std::int16_t>;

PcmClip clipOf(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

// 16-bit little-endian samples.
Bytes words(std::initializer_list<int> values) {
    Bytes out;
    for (const int v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

std::int16_t expected(float value) { return static_cast<std::int16_t>(std::clamp(value * 32767.0f, -32768.0f, 32767.0f)); }

TEST(PcmMix, HalfRateClipGivesEachFrameAndAFrameHalfwayToTheNext) {
    // 22050 Hz mono 8-bit on a 44100 Hz stream: step 0.5.
    const Bytes bytes = {128, 192, 64};
    PcmMixControls controls;
    PcmMixState state = startPcmMix(clipOf(bytes), {22050, 1, 8}, false, 44100);
    EXPECT_DOUBLE_EQ(state.step, 0.5);
    EXPECT_EQ(state.totalFrames, 3u);
    Frames out(2 * 8, 99);
    EXPECT_FALSE(mixPcmFrames(state, controls, out));
    const float s[] = {0.0f, 0.25f, 0.5f, 0.0f, -0.5f, -0.5f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[2 * i], expected(s[i])) << "frame " << i;
        EXPECT_EQ(out[2 * i + 1], expected(s[i])) << "mono plays on both sides, frame " << i;
    }
    // Frame 5 sits halfway between the last frame and itself: the last frame
    // interpolates with itself, not with a byte past the clip.
    EXPECT_EQ(out[12], 0) << "after the end";
    EXPECT_EQ(out[15], 0) << "after the end";
}

TEST(PcmMix, ResultSaysWhetherTheClipGoesOn) {
    PcmMixControls controls;
    const Bytes bytes(10, 200);
    struct Case {
        std::size_t frames;
        bool more;
    };
    // 10 frames at step 1: a block of 4 leaves more, exactly 10 ends, 12 ends inside.
    for (const Case c : {Case{4, true}, Case{10, false}, Case{12, false}}) {
        PcmMixState state = startPcmMix(clipOf(bytes), {44100, 1, 8}, false, 44100);
        Frames out(2 * c.frames, 7);
        EXPECT_EQ(mixPcmFrames(state, controls, out), c.more) << c.frames;
        for (std::size_t i = 0; i < c.frames; ++i) {
            EXPECT_EQ(out[2 * i], i < 10 ? expected(72.0f / 128.0f) : 0) << c.frames << " frame " << i;
        }
    }
}

TEST(PcmMix, BlocksContinueWhereThePreviousEnded) {
    PcmMixControls controls;
    Bytes bytes;
    for (int i = 0; i < 50; ++i) bytes.push_back(static_cast<std::uint8_t>(100 + i));
    PcmMixState whole = startPcmMix(clipOf(bytes), {22050, 1, 8}, false, 48000);
    Frames all(2 * 120);
    mixPcmFrames(whole, controls, all);
    PcmMixState pieces = startPcmMix(clipOf(bytes), {22050, 1, 8}, false, 48000);
    Frames joined;
    for (const std::size_t n : {1u, 17u, 40u, 62u}) {
        Frames block(2 * n);
        mixPcmFrames(pieces, controls, block);
        joined.insert(joined.end(), block.begin(), block.end());
    }
    EXPECT_EQ(joined, all);
}

TEST(PcmMix, SixteenBitStereoKeepsItsSidesAndIgnoresAnOddByte) {
    PcmMixControls controls;
    Bytes bytes = words({16384, -16384, -32768, 32767});
    bytes.push_back(0x7F);  // half a sample: never played
    PcmMixState state = startPcmMix(clipOf(bytes), {44100, 2, 16}, false, 44100);
    EXPECT_EQ(state.totalFrames, 2u);
    Frames out(2 * 3, 1);
    EXPECT_FALSE(mixPcmFrames(state, controls, out));
    EXPECT_EQ(out, (Frames{expected(0.5f), expected(-0.5f), -32767, expected(32767.0f / 32768.0f), 0, 0}));
}

TEST(PcmMix, VolumeScalesAndTheResultIsClamped) {
    PcmMixControls controls;
    const Bytes bytes = {255, 0, 192};
    PcmMixState state = startPcmMix(clipOf(bytes), {44100, 1, 8}, false, 44100);
    controls.pcmGain = 0.5f;
    Frames out(2 * 1);
    mixPcmFrames(state, controls, out);
    EXPECT_EQ(out[0], expected(0.5f * 127.0f / 128.0f));
    // The same sample at a gain above 1 saturates instead of wrapping.
    controls.pcmGain = 4.0f;
    mixPcmFrames(state, controls, out);
    EXPECT_EQ(out[0], -32768);
    mixPcmFrames(state, controls, out);
    EXPECT_EQ(out[0], 32767);
}

TEST(PcmMix, EmptyOrPartialFrameClipsPlayNothing) {
    PcmMixControls controls;
    for (const Bytes& bytes : {Bytes{}, Bytes{0x12}}) {
        PcmMixState state = startPcmMix(clipOf(bytes), {22050, 1, 16}, false, 44100);
        Frames out(8, 5);
        EXPECT_FALSE(mixPcmFrames(state, controls, out));
        EXPECT_EQ(out, Frames(8, 0));
    }
}

TEST(PcmMix, PositionalLowPassRunsFromAheadToBehind) {
    // A step from 0 to a constant: the low-pass output after the first frame
    // is the coefficient × the input.
    struct Case {
        float behind;
        float coefficient;
    };
    for (const Case c : {Case{0.0f, 0.65f}, Case{1.0f, 0.12f}, Case{0.5f, 0.385f}}) {
        PcmMixControls controls;
        controls.behindFactor = c.behind;
        controls.gainLeft = 1.0f;
        controls.gainRight = 0.5f;
        PcmMixState state = startPcmMix(clipOf(Bytes{192, 192, 192}), {44100, 1, 8}, true, 44100);
        Frames out(2 * 2);
        mixPcmFrames(state, controls, out);
        const float coefficient = 0.65f - 0.53f * c.behind;
        EXPECT_NEAR(coefficient, c.coefficient, 1e-6);
        const float first = coefficient * 0.5f;
        const float second = first + coefficient * (0.5f - first);
        EXPECT_EQ(out[0], expected(first)) << c.behind;
        EXPECT_EQ(out[1], expected(first * 0.5f)) << c.behind;
        EXPECT_EQ(out[2], expected(second)) << c.behind;
        EXPECT_EQ(out[3], expected(second * 0.5f)) << c.behind;
    }
}

TEST(PcmMix, PositionalMixPlaysTheAverageOfBothSides) {
    PcmMixControls controls;
    controls.behindFactor = 0.0f;
    // Left full, right silent: both sides play the low-passed middle.
    PcmMixState state = startPcmMix(clipOf(Bytes{255, 128}), {44100, 2, 8}, true, 44100);
    Frames out(2);
    mixPcmFrames(state, controls, out);
    EXPECT_EQ(out[0], expected(0.65f * (127.0f / 128.0f * 0.5f)));
    EXPECT_EQ(out[1], out[0]);
}

TEST(PositionalGains, FollowDistancePanAndWalls) {
    struct Case {
        double x, y;
        bool occluded;
        float left, right, behind;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {0, 0, false, half, half, 0.0f},              // at the listener: gain 1, no pan
        {0, 5, false, half / 5, half / 5, 0.0f},      // ahead: 1 / (0.16 × 25 + 1) = 1/5
        {0, 5, true, 0.3f * half / 5, 0.3f * half / 5, 0.0f},
        {5, 0, false, 0.0f, 1.0f / 5, 0.0f},          // hard right
        {-5, 0, false, 1.0f / 5, 0.0f, 0.0f},         // hard left
        {0, -5, false, half / 5, half / 5, 1.0f},     // straight behind
        {1, 1, false, 0.38268343f / 1.32f, 0.92387953f / 1.32f, 0.0f},
        {3, -4, false, 0.4472136f / 5, 0.8944272f / 5, 0.8f},
    };
    for (const Case& c : cases) {
        const PositionalGains g = positionalGains(c.x, c.y, c.occluded);
        EXPECT_NEAR(g.left, c.left, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(g.right, c.right, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(g.behind, c.behind, 1e-6) << c.x << "," << c.y;
    }
    // One cell right and one ahead: the right side 7.7 dB over the left.
    const PositionalGains g = positionalGains(1, 1, false);
    EXPECT_NEAR(20 * std::log10(g.right / g.left), 7.66, 0.01);
}

}  // namespace
}  // namespace tavrin
