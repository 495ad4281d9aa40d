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

// How often the stream was stopped: once as the engine takes a request, and
// at the end of every pass.
int stops(testing::FakeStreamRecord& stream) {
    std::lock_guard lock(stream.mutex);
    return stream.stops;
}
int starts(testing::FakeStreamRecord& stream) {
    std::lock_guard lock(stream.mutex);
    return stream.starts;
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
        EXPECT_EQ(starts(*stream), 0) << c.mode;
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

// Every way a song ends: its notes release and the stream stops on silence,
// having dropped nothing that sounded.
TEST_F(MusicEngines, EveryEndLetsTheNotesReleaseAndStopsTheStreamOnSilence) {
    enum class End { songEnd, stop, newSong, engineQuit };
    const struct {
        End end;
        const char* what;
    } ends[] = {{End::songEnd, "the song's end"},
                {End::stop, "a stop"},
                {End::newSong, "a new song"},
                {End::engineQuit, "the engine's end"}};
    const EngineCase modes[] = {
        {"wavetable", &wavetableEngine}, {"opl3", &oplEngine}, {"opl2", &oplEngine}, {"dual_opl2", &oplEngine}};
    constexpr double rate = 44100;
    const std::size_t period = device.settings.periodFrames;
    for (const EngineCase& c : modes) {
        for (const auto& e : ends) {
            const std::string what = std::string(c.mode) + ", " + e.what;
            set("midiMode", c.mode);
            initMusic();
            auto stream = device.lastStream();
            // "held" sounds its note up to its end at 0.5 s; "long" a note a second.
            playXmi(e.end == End::songEnd ? "held" : "long", false, false);
            ASSERT_TRUE(eventually([&] { return stream->playedFrames() > rate * 0.3; })) << what;
            const int stopsBefore = stops(*stream);
            std::size_t until = static_cast<std::size_t>(rate * 30);
            testing::resetMusicState();  // "long" starts from its beginning each time
            switch (e.end) {
            case End::songEnd:
                // A stop after the song's last frame (0.5 s) had played: counted
                // by where it came, since on a busy machine it may come while
                // this thread waits, before stopsBefore was read.
                ASSERT_TRUE(eventually([&] {
                    std::lock_guard lock(stream->mutex);
                    return !musicState.musicPlaying.load() && stream->stops > 0 && stream->playedAtStop > rate * 0.5;
                })) << what;
                break;
            case End::stop:
                stopMusicTrack();
                EXPECT_FALSE(musicState.musicPlaying.load()) << what << ": the stop is answered at once";
                ASSERT_TRUE(eventually([&] { return stops(*stream) > stopsBefore; })) << what;
                break;
            case End::newSong: {
                playXmi("gu61", true, false);
                ASSERT_TRUE(eventually([&] { return starts(*stream) > 1 && stream->playedFrames() > rate; })) << what;
                // The old song ended (on its period of silence) before the new one began.
                until = testing::silenceAfter(testing::channelOf(stream->playedSamples(), 0),
                                              static_cast<std::size_t>(rate * 0.3), period) +
                        period;
                break;
            }
            case End::engineQuit:
                shutdownMusic();
                EXPECT_TRUE(stream->released) << what;
                break;
            }
            const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
            EXPECT_TRUE(testing::endsOnSilence(mono, 0, until, period, rate)) << what;
            if (e.end == End::songEnd) {
                // The note releases after the song's last frame, at most 250 ms.
                const std::size_t end = testing::soundEnd(mono);
                EXPECT_GT(end, rate * 0.5 + rate / 1000) << what;
                EXPECT_LE(end, rate * (0.5 + 0.25) + device.settings.bufferFrames) << what;
            }
            shutdownMusic();
            // The engine's thread is gone: every reset it made is counted.
            EXPECT_LT(stream->droppedPeak, 1e-4f) << what << ": sound dropped by a reset";
        }
    }
}

TEST_F(MusicEngines, ALoopingSongStartsItsNextRoundWithoutAGap) {
    constexpr double rate = 44100;
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        auto stream = device.lastStream();
        // Half a second of one note up to the end; asked to loop.
        playXmi("held", false, true);
        ASSERT_TRUE(eventually([&] { return stream->playedFrames() > rate * 1.8; })) << c.mode;
        EXPECT_EQ(starts(*stream), 1) << c.mode << ": one stream start for every round";
        const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
        for (int round = 1; round <= 3; ++round) {
            const auto loopPoint = static_cast<std::size_t>(rate * 0.5 * round);
            EXPECT_TRUE(testing::continuesThrough(mono, loopPoint, rate)) << c.mode << ", round " << round;
        }
        // Each round's note starts on time: the onsets 0.5 s apart.
        const std::size_t first = testing::attackOnset(mono, rate, 0, static_cast<std::size_t>(rate * 0.25));
        const std::size_t third = testing::attackOnset(mono, rate, static_cast<std::size_t>(rate * 0.9),
                                                       static_cast<std::size_t>(rate * 1.25));
        EXPECT_NEAR((static_cast<double>(third) - static_cast<double>(first)) / rate, 1.0, 0.006) << c.mode;
        stopMusicTrack();
        shutdownMusic();
        EXPECT_LT(stream->droppedPeak, 1e-4f) << c.mode;
    }
}

TEST_F(MusicEngines, ADeviceFoundEmptyWhileASongSoundsCountsADropout) {
    // The device plays its whole buffer at each event: it is empty whenever
    // the engine comes to fill it.
    device.settings.periodFrames = device.settings.bufferFrames;
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        const std::uint64_t before = c.engine->dropouts.load();
        auto stream = device.lastStream();
        playXmi("gu61", false, false);
        ASSERT_TRUE(eventually([&] { return !musicState.musicPlaying.load() && stops(*stream) > 1; })) << c.mode;
        // 1.25 s of song and up to 250 ms of release in buffers of 40 ms.
        EXPECT_GE(c.engine->dropouts.load() - before, 30u) << c.mode;
        shutdownMusic();
    }
    // A device that keeps its buffer full never counts one.
    device.settings.periodFrames = 441;
    for (const EngineCase& c : engineCases) {
        set("midiMode", c.mode);
        initMusic();
        const std::uint64_t before = c.engine->dropouts.load();
        auto stream = device.lastStream();
        playXmi("gu61", false, false);
        ASSERT_TRUE(eventually([&] { return !musicState.musicPlaying.load() && stops(*stream) > 1; })) << c.mode;
        EXPECT_EQ(c.engine->dropouts.load(), before) << c.mode;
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
