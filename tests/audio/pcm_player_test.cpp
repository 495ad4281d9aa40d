#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "audio/audio_event.h"
#include "audio/pcm_player.h"
#include "audio_test_support.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::AudioTest;
using testing::refuseThread;
using testing::eventually;
using testing::FakeStreamRecord;
using testing::LogWatch;
using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<std::int16_t>;

// An 8-bit ramp that never sits on silence, so every played frame is heard.
PcmClip rampClip(std::size_t bytes) {
    Bytes clip(bytes);
    for (std::size_t i = 0; i < bytes; ++i) clip[i] = static_cast<std::uint8_t>(140 + i % 100);
    return std::make_shared<const Bytes>(std::move(clip));
}

// What the mix makes of the whole clip on a stream at `rate`.
Frames mixed(const PcmClip& clip, const PcmFormat& format, std::uint32_t rate, float gain = 1.0f,
             bool positional = false, PositionalGains gains = {}) {
    PcmMixControls controls;
    controls.pcmGain = gain;
    controls.gainLeft = gains.left;
    controls.gainRight = gains.right;
    controls.behindFactor = gains.behind;
    PcmMixState state = startPcmMix(clip, format, positional, rate);
    // The output frames that lie inside the clip.
    std::size_t inside = 0;
    for (double position = 0; position < static_cast<double>(state.totalFrames); position += state.step) ++inside;
    Frames out;
    Frames block(2 * 256);
    bool more = true;
    while (more) {
        more = mixPcmFrames(state, controls, block);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(inside * 2);
    return out;
}

bool allZero(const Frames& frames, std::size_t from) {
    return std::all_of(frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end(), [](auto v) { return v == 0; });
}

Frames played(const std::shared_ptr<FakeStreamRecord>& record) {
    std::lock_guard lock(record->mutex);
    return record->played;
}

struct PcmPlayerTest : AudioTest {
    // Waits for the worker to end by itself.
    void waitUntilDone() {
        ASSERT_TRUE(eventually([] { return !isPcmPlaying(); }));
        ASSERT_TRUE(waitForAudioWorker(pcmPlayer.pcmWorker, 5000));
    }
};

TEST_F(PcmPlayerTest, AClipPlaysWholeAndThenTheDeviceDrains) {
    LogWatch log;
    const PcmClip clip = rampClip(5000);
    playPcm(clip);
    EXPECT_TRUE(log.has("PCM play bytes=5000 rate=22050 channels=1 bits=8 volume=100"));
    waitUntilDone();

    auto record = device.lastStream();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->request.sampleRate, 44100u);
    EXPECT_EQ(record->request.format, StreamSampleFormat::pcm16);
    const Frames expected = mixed(clip, {22050, 1, 8}, 44100);
    const Frames out = played(record);
    ASSERT_GE(out.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_TRUE(allZero(out, expected.size())) << "silence after the clip";
    // The worker waited for the device to play everything out.
    EXPECT_EQ(record->queuedFrames, 0u);
    EXPECT_TRUE(record->released);
    EXPECT_EQ(device.priorityScopesEntered(), 1);
    EXPECT_EQ(device.priorityScopesLeft(), 1);
}

TEST_F(PcmPlayerTest, MusicDucksFromBeforeTheStartUntilTheEnd) {
    LogWatch log;
    playPcm(rampClip(3000));
    waitUntilDone();
    EXPECT_TRUE(device.lastStream()->duckAtStart);
    EXPECT_FALSE(musicMix.duckActive);
    EXPECT_EQ(log.count("VDX dialogue duck ignored-in-menu: base=100%, level=100%, effective=100%"), 1);
    EXPECT_EQ(log.count("VDX dialogue duck released: base=100%, level=100%, effective=100%"), 1);
}

TEST_F(PcmPlayerTest, StreamRateIsTheClipRateButAtLeast44100) {
    struct Case {
        std::uint32_t clipRate;
        std::uint32_t deviceRate;  // 0: the device takes what is asked
        std::uint32_t asked;
        std::uint32_t streamRate;
    };
    for (const Case c : {Case{8000, 0, 44100, 44100}, Case{48000, 0, 48000, 48000}, Case{96000, 0, 96000, 96000},
                         Case{22050, 48000, 44100, 48000}}) {
        device.settings.rate = c.deviceRate;
        const PcmClip clip = rampClip(4000);
        const PcmFormat format{c.clipRate, 1, 8};
        playPcmWithFormat(clip, format);
        waitUntilDone();
        auto record = device.lastStream();
        EXPECT_EQ(record->request.sampleRate, c.asked) << c.clipRate;
        const Frames expected = mixed(clip, format, c.streamRate);
        const Frames out = played(record);
        ASSERT_GE(out.size(), expected.size()) << c.clipRate;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << c.clipRate;
    }
}

TEST_F(PcmPlayerTest, VolumeSettingScalesTheClip) {
    for (const auto& [volume, gain] : std::vector<std::pair<int, float>>{{50, 0.5f}, {250, 1.0f}, {-5, 0.0f}}) {
        appConfig["pcmVolume"] = volume;
        const PcmClip clip = rampClip(2000);
        playPcm(clip);
        waitUntilDone();
        const Frames expected = mixed(clip, {22050, 1, 8}, 44100, gain);
        const Frames out = played(device.lastStream());
        ASSERT_GE(out.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << volume;
    }
}

TEST_F(PcmPlayerTest, ConfiguredFormatAppliesToPlayPcmAndCopies) {
    appConfig["gameState"] = {{"audio", {{"pcmSampleRate", 11025}, {"pcmChannels", 2}, {"pcmBitsPerSample", 16}}}};
    Bytes bytes;
    for (int i = 0; i < 4000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    LogWatch log;
    playPcmCopy(bytes);
    waitUntilDone();
    EXPECT_TRUE(log.has("PCM play bytes=4000 rate=11025 channels=2 bits=16 volume=100"));
    const Frames expected = mixed(std::make_shared<const Bytes>(bytes), {11025, 2, 16}, 44100);
    const Frames out = played(device.lastStream());
    ASSERT_GE(out.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

TEST_F(PcmPlayerTest, PositionalEffectFollowsTheLastPosition) {
    setPcmPosition(1, 1, false);
    const PositionalGains gains = positionalGains(1, 1, false);
    EXPECT_FLOAT_EQ(pcmPlayer.mix.gainLeft, gains.left);
    EXPECT_FLOAT_EQ(pcmPlayer.mix.gainRight, gains.right);
    const PcmClip clip = rampClip(3000);
    playPcmEffectAt(clip);
    waitUntilDone();
    const Frames expected = mixed(clip, {22050, 1, 8}, 44100, 1.0f, true, gains);
    const Frames out = played(device.lastStream());
    ASSERT_GE(out.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_GT(std::abs(out[201]), std::abs(out[200])) << "right louder than left";
}

TEST_F(PcmPlayerTest, EffectsIgnoreTheConfiguredFormat) {
    appConfig["gameState"] = {{"audio", {{"pcmSampleRate", 11025}, {"pcmBitsPerSample", 16}}}};
    LogWatch log;
    playPcmEffect(rampClip(100));
    waitUntilDone();
    EXPECT_TRUE(log.has("PCM play bytes=100 rate=22050 channels=1 bits=8 volume=100"));
}

// Callers of effects never wait; callers of the other plays wait for the
// start, at most 500 ms.
TEST_F(PcmPlayerTest, OnlyNonPositionalPlaysWaitForTheStart) {
    auto gate = createAudioEvent(true);
    device.settings.onOpen = [&] { gate->wait(5000); };
    for (auto play : {&playPcmEffect, &playPcmEffectAt}) {
        gate->reset();
        const std::size_t before = device.streams().size();
        play(rampClip(500));
        EXPECT_TRUE(isPcmPlaying());
        EXPECT_EQ(device.streams().size(), before) << "returned before the stream was there";
        gate->set();
        waitUntilDone();
    }
    // A waiting caller whose stream never comes up is let go after 500 ms.
    gate->reset();
    const auto begin = std::chrono::steady_clock::now();
    playPcm(rampClip(500));
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 3s);
    gate->set();
    waitUntilDone();
    // With the device answering, the caller returns with the sound started.
    device.settings.onOpen = nullptr;
    playPcm(rampClip(5000));
    EXPECT_EQ(device.lastStream()->starts, 1);
    waitUntilDone();
}

TEST_F(PcmPlayerTest, AFailedOpenFreesTheWaitingCallerAtOnce) {
    struct Case {
        const char* what;
        bool opens;
        PcmFormat format;
    };
    for (const Case& c : {Case{"no endpoint", false, {22050, 1, 8}}, Case{"frame size 0", true, {22050, 0, 8}}}) {
        device.settings.opens = c.opens;
        const auto begin = std::chrono::steady_clock::now();
        playPcmWithFormat(rampClip(1000), c.format);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 300ms) << c.what << ": not held for the 500 ms limit";
        EXPECT_FALSE(isPcmPlaying()) << c.what;
        EXPECT_FALSE(musicMix.duckActive) << c.what;
        waitUntilDone();
    }
}

TEST_F(PcmPlayerTest, FailuresBeforeAndAtTheStartEndTheClipQuietly) {
    struct Case {
        const char* what;
        int failGetBufferAt;
        bool failStart;
        int starts;
    };
    for (const Case& c : {Case{"first buffer", 0, false, 0}, Case{"start", -1, true, 1},
                          Case{"a later buffer", 1, false, 1}}) {
        device.settings.failGetBufferAt = c.failGetBufferAt;
        device.settings.failStart = c.failStart;
        LogWatch log;
        playPcm(rampClip(20000));
        waitUntilDone();
        EXPECT_FALSE(isPcmPlaying()) << c.what;
        EXPECT_FALSE(musicMix.duckActive) << c.what;
        EXPECT_EQ(device.lastStream()->starts, c.starts) << c.what;
        EXPECT_TRUE(device.lastStream()->released) << c.what;
        EXPECT_EQ(log.count("VDX dialogue duck released: base=100%, level=100%, effective=100%"), c.starts) << c.what;
    }
}

TEST_F(PcmPlayerTest, DrainEndsAtTheDeadlineWhenTheDeviceStalls) {
    // The clip fits the first buffer; the device never plays it.
    device.settings.plays = false;
    playPcm(rampClip(200));
    waitUntilDone();
    auto record = device.lastStream();
    // Buffer time 1764 frames at 44100 Hz = 40 ms, + 250 ms; the worker wakes every 200 ms.
    const auto drained = record->releasedAt - record->startedAt;
    EXPECT_GE(drained, 290ms);
    EXPECT_LE(drained, 490ms);
    EXPECT_EQ(record->queuedFrames, 1764u) << "given up with the buffer still full";
}

TEST_F(PcmPlayerTest, DrainDeadlineCountsFromTheLastFrameOfTheClip) {
    // A clip of about 1 s on a device that plays: it ends with the queue empty,
    // long after one drain time from the start.
    playPcm(rampClip(22050));
    waitUntilDone();
    auto record = device.lastStream();
    EXPECT_EQ(record->queuedFrames, 0u);
    EXPECT_GE(record->releasedAt - record->startedAt, 1s);
}

TEST_F(PcmPlayerTest, PauseHoldsThePosition) {
    device.settings.onBufferEvent = [](int event) {
        if (event == 3) pausePcm();
        if (event == 9) resumePcm();
    };
    LogWatch log;
    const PcmClip clip = rampClip(8000);
    playPcm(clip);
    waitUntilDone();
    EXPECT_TRUE(log.has("PCM pause"));
    EXPECT_TRUE(log.has("PCM resume"));

    const Frames expected = mixed(clip, {22050, 1, 8}, 44100);
    const Frames out = played(device.lastStream());
    // Silence sits inside the clip: the frames heard are the whole clip in order.
    Frames heard;
    std::size_t silent = 0;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        if (out[i] == 0 && out[i + 1] == 0) {
            if (heard.size() < expected.size()) ++silent;
            continue;
        }
        heard.push_back(out[i]);
        heard.push_back(out[i + 1]);
    }
    EXPECT_EQ(heard, expected);
    // Six buffer events of 441 frames each were filled with silence.
    EXPECT_EQ(silent, 6u * 441u);
}

TEST_F(PcmPlayerTest, StoppingAnEndedClipStillLogsAndJoins) {
    LogWatch log;
    stopPcm();
    EXPECT_FALSE(log.has("PCM stop")) << "nothing to stop";
    playPcm(rampClip(500));
    ASSERT_TRUE(eventually([] { return !isPcmPlaying(); }));
    stopPcm();
    EXPECT_EQ(log.count("PCM stop"), 1);
    EXPECT_FALSE(pcmPlayer.pcmWorker.joinable());
}

TEST_F(PcmPlayerTest, StopEndsAPlayingClip) {
    device.settings.waitsForStop = true;
    LogWatch log;
    playPcm(rampClip(100000));
    EXPECT_TRUE(isPcmPlaying());
    EXPECT_TRUE(musicMix.duckActive);
    stopPcm();
    EXPECT_FALSE(isPcmPlaying());
    EXPECT_FALSE(musicMix.duckActive);
    EXPECT_FALSE(pcmPlayer.pcmWorker.joinable());
    EXPECT_TRUE(device.lastStream()->released);
    EXPECT_EQ(log.count("PCM stop"), 1);
}

TEST_F(PcmPlayerTest, ANewClipStopsThePreviousOne) {
    device.settings.waitsForStop = true;
    LogWatch log;
    playPcm(rampClip(100000));
    playPcm(rampClip(300));
    const auto streams = device.streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_TRUE(streams[0]->released) << "the first stream is gone before the second plays";
    EXPECT_TRUE(isPcmPlaying());
    EXPECT_EQ(log.count("PCM stop"), 1);
    stopPcm();
}

TEST_F(PcmPlayerTest, DisabledOrEmptyPlaysAreIgnored) {
    device.settings.waitsForStop = true;
    playPcm(rampClip(100000));
    LogWatch log;
    playPcm(nullptr);
    playPcm(std::make_shared<const Bytes>());
    appConfig["pcmEnabled"] = false;
    playPcm(rampClip(10));
    EXPECT_EQ(log.texts("AUDIO"), (std::vector<std::string>{"PCM play ignored enabled=true bytes=0",
                                                             "PCM play ignored enabled=true bytes=0",
                                                             "PCM play ignored enabled=false bytes=10"}));
    EXPECT_EQ(device.openRequests(), 1);
    EXPECT_TRUE(isPcmPlaying()) << "the clip that plays goes on";
    stopPcm();
}

TEST_F(PcmPlayerTest, AThreadThatCannotStartClearsPlaying) {
    workerThreadLauncher = &refuseThread;
    LogWatch log;
    const auto begin = std::chrono::steady_clock::now();
    playPcm(rampClip(100));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 300ms) << "no wait for a worker that does not exist";
    EXPECT_FALSE(isPcmPlaying());
    EXPECT_FALSE(pcmPlayer.pcmWorker.joinable());
    EXPECT_EQ(device.openRequests(), 0);
    const auto lines = log.texts("AUDIO");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Cannot start PCM playback worker: ", 0), 0u) << lines.back();
}

TEST_F(PcmPlayerTest, SettingsChangeTheRunningClip) {
    device.settings.waitsForStop = true;
    playPcm(rampClip(100000));
    appConfig["pcmVolume"] = 30;
    applyPcmSettings();
    EXPECT_FLOAT_EQ(pcmPlayer.mix.pcmGain, 0.3f);
    EXPECT_TRUE(isPcmPlaying());
    appConfig["pcmEnabled"] = false;
    LogWatch log;
    applyPcmSettings();
    EXPECT_FALSE(isPcmPlaying());
    EXPECT_FALSE(pcmPlayer.pcmWorker.joinable());
    EXPECT_TRUE(log.has("PCM stop"));
}

TEST_F(PcmPlayerTest, SignalStopsWithoutJoiningAndShutdownJoinsAndCloses) {
    device.settings.waitsForStop = true;
    playPcm(rampClip(100000));
    signalAudioStop();
    ASSERT_TRUE(eventually([] { return !isPcmPlaying(); }));
    EXPECT_TRUE(pcmPlayer.pcmWorker.joinable()) << "signalling joins nothing";
    ASSERT_NE(pcmPlayer.redbookStopEvent, nullptr) << "both events exist after a signal";
    EXPECT_TRUE(pcmPlayer.redbookStopEvent->wait(0));
    shutdownAudio();
    EXPECT_FALSE(pcmPlayer.pcmWorker.joinable());
    EXPECT_EQ(pcmPlayer.pcmStopEvent, nullptr);
    EXPECT_EQ(pcmPlayer.redbookStopEvent, nullptr);
    // A start after the shutdown makes its event again.
    device.settings.waitsForStop = false;
    playPcm(rampClip(100));
    EXPECT_NE(pcmPlayer.pcmStopEvent, nullptr);
    waitUntilDone();
}

}  // namespace
}  // namespace tavrin
