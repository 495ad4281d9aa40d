#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/pcm_format.h"
#include "audio_test_support.h"

namespace tavrin {
namespace {

using testing::AudioTest;
using Bytes = std::vector<std::uint8_t>;

struct FormatCase {
    const char* audio;  // the JSON of gameState.audio, or null for no gameState
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
};

TEST_F(AudioTest, FormatFromConfigTakesOnlyValidIntegers) {
    const FormatCase cases[] = {
        {nullptr, 22050, 1, 8},
        {R"({})", 22050, 1, 8},
        {R"({"pcmSampleRate": 11025, "pcmChannels": 2, "pcmBitsPerSample": 16})", 11025, 2, 16},
        {R"({"pcmSampleRate": "44100", "pcmChannels": "2", "pcmBitsPerSample": true})", 22050, 1, 8},
        {R"({"pcmSampleRate": 0, "pcmChannels": 3, "pcmBitsPerSample": 24})", 22050, 1, 8},
        {R"({"pcmSampleRate": -44100, "pcmChannels": 0, "pcmBitsPerSample": 12})", 22050, 1, 8},
        {R"({"pcmSampleRate": null, "pcmChannels": [2], "pcmBitsPerSample": {}})", 22050, 1, 8},
        {R"({"pcmSampleRate": 4294967295})", 4294967295u, 1, 8},
        // Beyond the 32-bit field: 2^32 would wrap to a rate of 0.
        {R"({"pcmSampleRate": 4294967296})", 22050, 1, 8},
        {R"({"pcmSampleRate": 4294967297})", 22050, 1, 8},
        {R"({"pcmSampleRate": 18446744073709551615})", 22050, 1, 8},
        // Other numbers are truncated like every integer setting.
        {R"({"pcmSampleRate": 8000.9, "pcmChannels": 2.0})", 8000, 2, 8},
    };
    for (const FormatCase& c : cases) {
        appConfig = nlohmann::json::parse(defaultConfigText);
        if (c.audio != nullptr) appConfig["gameState"] = {{"audio", nlohmann::json::parse(c.audio)}};
        const PcmFormat format = pcmFormatFromConfig();
        EXPECT_EQ(format.sampleRate, c.rate) << (c.audio ? c.audio : "none");
        EXPECT_EQ(format.channels, c.channels) << (c.audio ? c.audio : "none");
        EXPECT_EQ(format.bitsPerSample, c.bits) << (c.audio ? c.audio : "none");
    }
}

TEST_F(AudioTest, FormatFromConfigNeedsObjectsOnTheWay) {
    for (const char* state : {R"([])", R"("audio")", R"({"audio": 5})", R"({"audio": [1]})"}) {
        appConfig["gameState"] = nlohmann::json::parse(state);
        const PcmFormat format = pcmFormatFromConfig();
        EXPECT_EQ(format.sampleRate, 22050u) << state;
        EXPECT_EQ(format.channels, 1u) << state;
        EXPECT_EQ(format.bitsPerSample, 8u) << state;
    }
    appConfig = nullptr;  // before loadConfig
    EXPECT_EQ(pcmFormatFromConfig().sampleRate, 22050u);
}

TEST(PcmSamples, EightBitSamplesAreCentredOn128) {
    const Bytes clip = {0, 64, 128, 192, 255};
    const PcmFormat mono{22050, 1, 8};
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 1, 0), -0.5f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 2, 0), 0.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 3, 0), 0.5f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 4, 0), 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 5, 0), 0.0f) << "past the end";
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, UINT64_MAX, 0), 0.0f) << "far past the end";
    // A mono clip has one channel: asking for the right one reads the left.
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 3, 1), 0.5f);
}

TEST(PcmSamples, StereoFramesInterleaveLeftAndRight) {
    const Bytes clip = {0, 255, 64, 192};
    const PcmFormat stereo{22050, 2, 8};
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 0, 1), 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 1, 0), -0.5f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 1, 7), 0.5f) << "channel limited to the last";
}

TEST(PcmSamples, SixteenBitSamplesAreSignedLittleEndian) {
    // 0x8000, 0x4000, 0xFFFF and one odd byte.
    const Bytes clip = {0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF, 0x12};
    const PcmFormat mono{22050, 1, 16};
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 2, 0), -1.0f / 32768.0f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, mono, 3, 0), 0.0f) << "only one of its two bytes is inside";
    EXPECT_FLOAT_EQ(readPcmSample(Bytes{0x34}, mono, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(readPcmSample(Bytes{}, mono, 0, 0), 0.0f);
    const PcmFormat stereo{22050, 2, 16};
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(readPcmSample(clip, stereo, 1, 1), 0.0f);
}

TEST_F(AudioTest, BytesToSecondsCountsWholeFramesOfTheConfiguredFormat) {
    appConfig["gameState"] = {{"audio", {{"pcmSampleRate", 22050}, {"pcmChannels", 2}, {"pcmBitsPerSample", 16}}}};
    EXPECT_DOUBLE_EQ(pcmBytesToSeconds(4 * 22050 + 3), 1.0);
    EXPECT_DOUBLE_EQ(pcmBytesToSeconds(3), 0.0);
    appConfig.erase("gameState");
    EXPECT_DOUBLE_EQ(pcmBytesToSeconds(11025), 0.5);
    EXPECT_DOUBLE_EQ(pcmDurationSeconds(100, PcmFormat{0, 1, 8}), 0.0) << "rate 0";
    EXPECT_DOUBLE_EQ(pcmDurationSeconds(100, PcmFormat{8000, 0, 8}), 0.0) << "frame size 0";
}

}  // namespace
}  // namespace tavrin
