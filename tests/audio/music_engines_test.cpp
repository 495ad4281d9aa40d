// The persistent engines' requests: the start gate with its silent prefill
// and lead-in, two posts in quick succession, stops, and the counters every
// waiter relies on. Both engines, on the simulated device.

#include <gtest/gtest.h>

#include <thread>

#include "audio/audio_event.h"
#include "music_test_support.h"
#include "support/spectrum.h"

namespace tavrin {
namespace {

using testing::LogWatch;
using testing::MusicTest;
using testing::eventually;

struct EngineCase {
    const char* mode;
    EngineControl* engine;
};

const EngineCase engineCases[] = {{"wavetable", &wavetableEngine}, {"opl3", &oplEngine}};

std::uint64_t counter(EngineControl& engine, std::uint64_t EngineControl::*field) {
    std::lock_guard lock(engine.mutex);
    return engine.*field;
}

class MusicEngines : public MusicTest {};

TEST_F(MusicEngines, GatedSongWaitsSilentlyAndSoundsTwoSecondsAfterItsRelease) {
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        auto stream = device.lastStream();
        prepareXmi("gu61", false, false, true);
        // Prepared: the prefill went out silent and the stream waits.
        EXPECT_EQ(counter(*c.engine, &EngineControl::preparedCounter), counter(*c.engine, &EngineControl::requestCounter));
        EXPECT_EQ(stream->silentFrames, std::size_t{device.settings.bufferFrames}) << c.mode;
        EXPECT_EQ(stream->starts, 0) << c.mode;
        EXPECT_FALSE(isPreparedMusicStarted()) << c.mode;
        EXPECT_FALSE(musicState.musicPlaying.load());

        LogWatch log;
        startPreparedMusic();
        EXPECT_TRUE(log.has("release prepared music start gate"));
        EXPECT_TRUE(isPreparedMusicStarted()) << c.mode;
        EXPECT_TRUE(musicState.musicPlaying.load()) << c.mode;
        ASSERT_TRUE(eventually([&] { return stream->playedFrames() > 44100 * 5 / 2; }));
        const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
        // Silence for the two-second lead-in (and the silent buffer queued
        // before it), then the song at once.
        const double first = testing::firstSound(mono) / 44100.0;
        EXPECT_GE(first, 2.0) << c.mode;
        EXPECT_LT(first, 2.0 + 0.04 + 0.01) << c.mode;
        shutdownMusic();
    }
}

TEST_F(MusicEngines, HeldGateIsLeftSilentlyByANewRequestOrAStop) {
    for (const EngineCase& c : engineCases) {
        for (const bool byStop : {false, true}) {
            set("midiMode", c.mode);
            initMusic();
            auto stream = device.lastStream();
            prepareXmi("gu61", false, false, true);
            const std::uint64_t held = counter(*c.engine, &EngineControl::requestCounter);
            EXPECT_FALSE(isPreparedMusicStarted());
            if (byStop) {
                stopMusicTrack();
            } else {
                playXmi("short", true, false);
            }
            // The held request counts as started: no waiter waits for it.
            waitForPreparedMusic();
            EXPECT_GE(counter(*c.engine, &EngineControl::startedCounter), held) << c.mode;
            EXPECT_TRUE(eventually([&] {
                return counter(*c.engine, &EngineControl::startedCounter) ==
                           counter(*c.engine, &EngineControl::requestCounter) &&
                       !musicState.musicPlaying.load();
            }));
            shutdownMusic();
            const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
            if (byStop) {
                EXPECT_EQ(testing::soundEnd(mono), 0u) << c.mode << ": the held song never sounded";
                EXPECT_FALSE(musicState.musicPlaying.load());
            } else {
                // Only the new song sounds: A5, not the held song's A4.
                const std::vector<float> start(mono.begin() + 441, mono.begin() + 441 + 4410);
                EXPECT_NEAR(testing::peakFrequency(start, 44100) / 880.0, 1.0, 0.01) << c.mode;
            }
        }
    }
}

TEST_F(MusicEngines, SecondQuickPostInterruptsTheFirstWithinAPeriod) {
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        auto stream = device.lastStream();
        device.stallAfter(20);
        playXmi("long", false, false);
        const std::uint64_t first = counter(*c.engine, &EngineControl::requestCounter);
        playXmi("gu61", false, false);
        EXPECT_EQ(counter(*c.engine, &EngineControl::requestCounter), first + 1) << c.mode;
        // A start-gate wait returns once the engine has started the newest
        // request (the first one is then over).
        waitForPreparedMusic();
        EXPECT_GE(counter(*c.engine, &EngineControl::startedCounter), first + 1) << c.mode;
        ASSERT_TRUE(eventually([&] { return stream->waitCount() >= 20; }));
        device.releaseStall();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(c.engine->mutex);
            return !musicState.musicPlaying.load() && c.engine->startedCounter >= first + 1;
        }));
        EXPECT_TRUE(isPreparedMusicStarted());
        shutdownMusic();
        device.releaseStall();
    }
}

TEST_F(MusicEngines, PostDuringAStalledDeviceIsTakenAtOnce) {
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        auto stream = device.lastStream();
        device.stallAfter(10);
        playXmi("long", false, false);
        ASSERT_TRUE(eventually([&] { return stream->waitCount() >= 10; }));
        const std::size_t silentBefore = stream->silentFrames;
        // A gated post waits for the engine to take it: the engine, blocked
        // in its wait for the device, sees the request at once.
        prepareXmi("gu61", false, false, true);
        EXPECT_EQ(counter(*c.engine, &EngineControl::preparedCounter),
                  counter(*c.engine, &EngineControl::requestCounter))
            << c.mode;
        EXPECT_EQ(stream->waitCount(), 10) << c.mode << ": the old song played no further period";
        EXPECT_EQ(stream->silentFrames - silentBefore, std::size_t{device.settings.bufferFrames});
        stopMusicTrack();
        shutdownMusic();
        device.releaseStall();
    }
}

TEST_F(MusicEngines, StopRequestWhileNothingPlays) {
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        const std::uint64_t before = counter(*c.engine, &EngineControl::requestCounter);
        musicState.musicPlaying = true;  // as a back end might have left it
        const bool taken = c.engine == &oplEngine ? postOplRequest(nullptr, false, false, false, currentMusicSettings())
                                                  : postWavetableRequest(nullptr, false, false, currentMusicSettings());
        EXPECT_TRUE(taken) << c.mode;
        EXPECT_EQ(counter(*c.engine, &EngineControl::preparedCounter), before + 1) << c.mode;
        EXPECT_TRUE(eventually([&] { return counter(*c.engine, &EngineControl::startedCounter) == before + 1; }));
        EXPECT_FALSE(musicState.musicPlaying.load()) << c.mode;
        shutdownMusic();
    }
}

TEST_F(MusicEngines, StartGateWaits) {
    // No engine and no General MIDI gate: nothing is held.
    set("midiMode", "opl3");
    readMusicSettings();
    EXPECT_TRUE(isPreparedMusicStarted());
    auto started = std::chrono::steady_clock::now();
    waitForPreparedMusic();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));

    // A request the engine never started holds the wait until a stop ends it.
    initMusic();
    {
        std::lock_guard lock(oplEngine.mutex);
        oplEngine.request.number = oplEngine.requestCounter + 5;
    }
    EXPECT_FALSE(isPreparedMusicStarted());
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        signalMusicStop();
    });
    started = std::chrono::steady_clock::now();
    waitForPreparedMusic();
    const auto waited = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST_F(MusicEngines, FailedClientStartEndsTheRequest) {
    device.settings.failStart = true;
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        playXmi("gu61", false, false);
        ASSERT_TRUE(eventually([&] {
            return counter(*c.engine, &EngineControl::startedCounter) ==
                   counter(*c.engine, &EngineControl::requestCounter);
        }));
        EXPECT_FALSE(musicState.musicPlaying.load());
        EXPECT_EQ(device.lastStream()->playedFrames(), 0u);
        shutdownMusic();
    }
}

}  // namespace
}  // namespace tavrin
