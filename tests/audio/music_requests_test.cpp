// Song requests through the front of the music: start-up by mode, the cache,
// the choice of back end and its fallbacks, background songs and their
// resume position, settings, stops and shutdown. The persistent engines run
// on the simulated device with the real synthesizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_event.h"
#include "audio/music_mix.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/soundfont/soundfont.h"
#include "audio/synth_setup.h"
#include "audio/wavetable_sequencer.h"
#include "music_test_support.h"
#include "support/spectrum.h"

namespace tavrin {
namespace {

using testing::LogWatch;
using testing::MusicTest;
using testing::eventually;

// The last request of the engine has been taken and has ended.
bool requestDone(EngineControl& engine) {
    std::lock_guard lock(engine.mutex);
    return engine.requestCounter > 0 && engine.startedCounter >= engine.requestCounter &&
           !musicState.musicPlaying.load();
}

bool playingNow() { return musicState.musicPlaying.load(); }

class MusicRequests : public MusicTest {};

TEST_F(MusicRequests, InitMusicStartsTheEngineOfTheMode) {
    struct Case {
        const char* mode;
        bool enabled;
        bool wavetable, opl;
        bool cached;
        int streams;
        StreamSampleFormat format;
    };
    const Case cases[] = {
        {"opl3", true, false, true, true, 1, StreamSampleFormat::pcm16},
        {"dual_opl2", true, false, true, true, 1, StreamSampleFormat::pcm16},
        {"anything", true, false, true, true, 1, StreamSampleFormat::pcm16},
        {"wavetable", true, true, false, true, 1, StreamSampleFormat::float32},
        {"general", true, false, false, false, 0, StreamSampleFormat::pcm16},
        {"opl3", false, false, false, false, 0, StreamSampleFormat::pcm16},
    };
    for (const Case& c : cases) {
        set("midiMode", c.mode);
        set("midiEnabled", c.enabled);
        set("midiVolume", 50);
        const std::size_t streamsBefore = device.streams().size();
        LogWatch log;
        ::testing::internal::CaptureStderr();
        initMusic();
        const std::string cacheWarning = "WARNING: Cannot cache XMI 'broken': Truncated XMI header\n";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.cached ? cacheWarning : "") << c.mode;
        EXPECT_TRUE(log.has("music initialization begin"));
        EXPECT_EQ(musicState.midiMode, c.mode);
        EXPECT_FLOAT_EQ(musicMix.musicVolume, 0.5f);
        EXPECT_EQ(wavetableEngine.thread.joinable(), c.wavetable) << c.mode;
        EXPECT_EQ(oplEngine.thread.joinable(), c.opl) << c.mode;
        EXPECT_EQ(findCachedXmi("gu61") != nullptr, c.cached) << c.mode;
        // The first entry of a key is the one kept; a key is case-sensitive.
        EXPECT_EQ(findCachedXmi("short") != nullptr, c.cached) << c.mode;
        EXPECT_EQ(findCachedXmi("GU61"), nullptr);
        EXPECT_EQ(findCachedXmi("gu61.xmi"), nullptr);
        const auto streams = device.streams();
        ASSERT_EQ(streams.size() - streamsBefore, static_cast<std::size_t>(c.streams)) << c.mode;
        if (c.streams > 0) {
            EXPECT_EQ(streams.back()->request.format, c.format) << c.mode;
            EXPECT_EQ(streams.back()->request.purpose, StreamPurpose::music);
            EXPECT_EQ(streams.back()->starts, 0) << "opened, not started";
        }
        shutdownMusic();
        EXPECT_FALSE(wavetableEngine.thread.joinable());
        EXPECT_FALSE(oplEngine.thread.joinable());
        EXPECT_EQ(findCachedXmi("gu61"), nullptr) << "shutdown clears the cache";
    }
}

// The song rendered straight by the synthesizer of the mode at the rate, as
// the engine must give it out: OPL samples × 6 (clamped), SoundFont samples
// through the sequencer; the left channel, as floats.
std::vector<float> directRendering(const std::string& mode, double rate, std::size_t frames) {
    const MusicSong song = findCachedXmi("gu61");
    std::vector<float> out;
    if (mode == "wavetable") {
        auto font = SoundFont::loadMemory(testing::defaultSoundFontBytes());
        setupSoundFontChannels(font.value(), static_cast<int>(rate));
        WavetableSequencer sequencer = initSequencer(song, &font.value(), static_cast<int>(rate), nullptr, nullptr);
        std::vector<float> stereo(frames * 2);
        renderSequencer(sequencer, stereo.data(), static_cast<std::uint32_t>(frames));
        return testing::channelOf(stereo, 0);
    }
    OplMidiPlayer player(static_cast<int>(rate));
    configureOpl(player, MusicSettings{mode, 0, ""});
    EXPECT_TRUE(player.openData(*song).ok());
    std::vector<std::int16_t> stereo(frames * 2);
    player.play(static_cast<int>(stereo.size()), stereo.data());
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(static_cast<float>(std::clamp(stereo[i * 2] * 6, -32768, 32767)) / 32768.0f);
    }
    return out;
}

TEST_F(MusicRequests, EachModePlaysTheSongOnItsFramesAndInTune) {
    struct Case {
        const char* mode;
        std::uint32_t deviceRate;
        double pitchTolerance;  // as a ratio
        bool wavetable;
    };
    const double threeCents = std::pow(2.0, 3.0 / 1200) - 1;
    const int fourNoteKeys[4] = {69, 72, 76, 81};
    const Case cases[] = {
        {"opl3", 0, 0.01, false},
        {"opl2", 0, 0.01, false},
        {"dual_opl2", 0, 0.01, false},
        {"wavetable", 0, threeCents, true},
        {"opl3", 48000, 0.01, false},
        {"wavetable", 48000, threeCents, true},
    };
    for (const Case& c : cases) {
        set("midiMode", c.mode);
        device.settings.rate = c.deviceRate;
        testing::resetMusicState();
        initMusic();
        playXmi("gu61", false, false);
        EngineControl& engine = c.wavetable ? wavetableEngine : oplEngine;
        ASSERT_TRUE(eventually([&] { return requestDone(engine); })) << c.mode;
        const auto stream = device.lastStream();
        const double rate = stream->rate;
        EXPECT_EQ(rate, c.deviceRate != 0 ? c.deviceRate : 44100.0);
        const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
        const auto songFrames = static_cast<std::size_t>(rate);  // the song is 1 s
        ASSERT_GE(mono.size(), songFrames) << c.mode << ": the whole song reached the device";

        // Every frame as the synthesizer gives it: the song starts on the
        // stream's first frame and each event is on its own frame.
        const std::vector<float> reference = directRendering(c.mode, rate, songFrames);
        shutdownMusic();
        double worst = 0;
        for (std::size_t i = 0; i < songFrames; ++i) worst = std::max(worst, double(std::fabs(mono[i] - reference[i])));
        // (The SoundFont's own blocks fall otherwise in the device's periods:
        // differences of rounding only.)
        EXPECT_LT(worst, c.wavetable ? 1e-4 : 1e-6) << c.mode << " at " << rate;
        EXPECT_GT(testing::rms(reference), 0.01) << c.mode;

        // In tune: OPL notes at their equal-tempered pitch, the SoundFont's as
        // it plays them on its own (its flute is a few cents off, with vibrato).
        for (int note = 0; note < 4; ++note) {
            const auto at = static_cast<std::size_t>((note * 0.25 + 0.05) * rate);
            const std::vector<float> held(mono.begin() + at, mono.begin() + at + static_cast<std::size_t>(rate * 0.1));
            const double hz = testing::peakFrequency(held, rate);
            const double expected = c.wavetable ? testing::soundFontNoteHz(73, fourNoteKeys[note], rate)
                                                : testing::fourNoteHz[note];
            EXPECT_NEAR(hz / expected, 1.0, c.pitchTolerance) << c.mode << " note " << note << ": " << hz;
        }
        // The last note, released at 950 ms, fades out after the song's end
        // at 1000 ms: within 250 ms of it (and what a period rounds up).
        const double end = testing::soundEnd(mono, 1e-3f) * 1000.0 / rate;
        EXPECT_GT(end, 1000) << c.mode;
        EXPECT_LT(end, 1000 + 250 + 10) << c.mode;
    }
}

TEST_F(MusicRequests, UnknownSongsAndCacheMisses) {
    set("midiMode", "opl3");
    initMusic();
    struct Case {
        const char* name;
        std::string error;
    };
    const Case cases[] = {
        {"nothing", "ERROR: XMI file 'nothing' not found.\n"},
        // The keys stop before the first '.'.
        {"gu61.xmi", "ERROR: XMI file 'gu61.xmi' not found.\n"},
        {"GU61", "ERROR: XMI file 'GU61' not found.\n"},
        // Not in the cache, which is not looked at again once it holds songs.
        {"broken", "ERROR: XMI file 'broken' not found.\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        playXmi(c.name, false, false);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.name;
    }
    // A miss on the cache loads the song from the archive once.
    EXPECT_NE(loadXmiSong("short"), nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loadXmiSong("broken"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Cannot convert XMI 'broken': Truncated XMI header\n");
    std::filesystem::remove(data_ / "XMI.RL");
    shutdownMusic();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loadXmiSong("short"), nullptr);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind("ERROR: Cannot read XMI index: Failed to open RL file: ", 0), 0u) << error;
    ::testing::internal::CaptureStderr();
    preloadXmiCache();
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("ERROR: Cannot preload XMI cache: ", 0), 0u);
}

TEST_F(MusicRequests, LogsEveryRequest) {
    set("midiMode", "opl3");
    initMusic();
    LogWatch log;
    playXmi("gu61", true, true);
    prepareXmi("short", false, false, false);
    EXPECT_TRUE(log.has("play XMI 'gu61' transient=true loop=true"));
    EXPECT_TRUE(log.has("prepare XMI 'gu61' transient=true loop=true"));
    EXPECT_TRUE(log.has("prepare XMI 'short' transient=false loop=false"));
    shutdownMusic();
    EXPECT_TRUE(log.has("music shutdown begin"));
}

TEST_F(MusicRequests, BackgroundSongResumesAfterATransientSong) {
    set("midiMode", "opl3");
    initMusic();
    auto stream = device.lastStream();
    // The device stops after 50 periods: the song has been rendered up to
    // there and a buffer (4 periods) ahead, 54 × 441 frames.
    device.stallAfter(50);
    playXmi("long", false, false);
    EXPECT_EQ(musicState.backgroundSong, "long");
    ASSERT_TRUE(eventually([&] { return stream->waitCount() >= 50; }));
    playXmi("short", true, false);
    EXPECT_EQ(musicState.backgroundSong, "long") << "a transient song is no background song";
    ASSERT_TRUE(eventually([] { return musicState.savedPosition.load() > 0; }));
    const double cutAt = musicState.savedPosition.load();
    EXPECT_NEAR(cutAt, 54 * 441 / 44100.0, 1e-6);
    device.stallAfter(stream->waitCount() + 100);
    ASSERT_TRUE(eventually([] { return requestDone(oplEngine); }));
    EXPECT_EQ(musicState.savedPosition.load(), cutAt) << "the transient song left the position alone";

    // Asked again: it resumes where it was cut, and is cut again 24 periods on.
    device.stallAfter(stream->waitCount() + 20);
    playXmi("long", false, false);
    ASSERT_TRUE(eventually([&] { return stream->waitCount() >= device.stallAt(); }));
    stopMusicTrack();
    EXPECT_NEAR(musicState.savedPosition.load(), cutAt + 24 * 441 / 44100.0, 1.5 / 44100);

    // A new background song starts from its beginning, also when the old
    // one is cut by it.
    device.stallAfter(stream->waitCount() + 10);
    playXmi("long", false, false);
    ASSERT_TRUE(eventually([&] { return stream->waitCount() >= device.stallAt(); }));
    playXmi("gu61", false, false);
    EXPECT_EQ(musicState.backgroundSong, "gu61");
    ASSERT_TRUE(eventually([] { return requestDone(oplEngine) || playingNow(); }));
    ASSERT_TRUE(eventually([] {
        std::lock_guard lock(oplEngine.mutex);
        return oplEngine.startedCounter >= oplEngine.requestCounter;
    }));
    stopMusicTrack();
    // gu61 was rendered from 0 up to its prefill.
    EXPECT_NEAR(musicState.savedPosition.load(), 4 * 441 / 44100.0, 1.5 / 44100);
}

TEST_F(MusicRequests, SongThatPlayedToItsEndStartsAgainFromTheBeginning) {
    set("midiMode", "opl3");
    initMusic();
    auto stream = device.lastStream();
    for (int round = 0; round < 2; ++round) {
        const std::size_t before = stream->playedFrames();
        playXmi("gu61", false, false);
        ASSERT_TRUE(eventually([] { return requestDone(oplEngine); }));
        EXPECT_EQ(musicState.savedPosition.load(), 0.0) << round;
        const std::vector<float> all = testing::channelOf(stream->playedSamples(), 0);
        const std::vector<float> mono(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // The whole second of the song each time, not the silence after its end.
        EXPECT_LT(testing::firstSound(mono), 441u * 2) << round;
        EXPECT_GT(testing::soundEnd(mono, 1e-3f), 44100u * 9 / 10) << round;
    }
}

TEST_F(MusicRequests, SongsThatLoopAsAWholeLoopUnasked) {
    for (const char* mode : {"opl3", "wavetable"}) {
        set("midiMode", mode);
        initMusic();
        auto stream = device.lastStream();
        playXmi("loop", false, false);
        // Half a second a pass: after three seconds it still plays.
        ASSERT_TRUE(eventually([&] { return stream->playedFrames() > 3 * 44100; })) << mode;
        EXPECT_TRUE(playingNow()) << mode;
        // One stream start: the sequencer follows the song's own loop, the
        // OPL engine starts the song again on the frame where it ended.
        EXPECT_EQ(stream->starts, 1) << mode;
        // The note sounds in every round: the sixth round's is as loud as the first's.
        const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
        const std::span<const float> all(mono);
        EXPECT_NEAR(testing::rms(all.subspan(44100 * 5 / 2 + 4410, 8820)), testing::rms(all.subspan(4410, 8820)),
                    testing::rms(all.subspan(4410, 8820)) * 0.1)
            << mode;
        stopMusicTrack();
        EXPECT_FALSE(playingNow());
        shutdownMusic();
    }
}

TEST_F(MusicRequests, EmptyLoopingSongEndsItsRequest) {
    for (const char* mode : {"opl3", "wavetable"}) {
        set("midiMode", mode);
        initMusic();
        auto stream = device.lastStream();
        playXmi("empty", false, true);
        EngineControl& engine = std::string(mode) == "opl3" ? oplEngine : wavetableEngine;
        ASSERT_TRUE(eventually([&] { return requestDone(engine); })) << mode;
        // One pass, not one after another without end.
        EXPECT_LE(stream->starts, 1) << mode;
        shutdownMusic();
    }
}

TEST_F(MusicRequests, ModesOutsideTheListPlayThroughTheLegacyWorker) {
    set("midiMode", "OPL3");
    initMusic();
    EXPECT_TRUE(oplEngine.thread.joinable()) << "the OPL engine runs for any other mode";
    ::testing::internal::CaptureStderr();
    playXmi("gu61", false, false);
    joinMusicWorker(musicState.legacyThread, 3000, "legacy-midi");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: Unknown music mode 'OPL3', defaulting to opl3.\n");
    const auto stream = device.lastStream();
    EXPECT_EQ(stream->request.format, StreamSampleFormat::pcm16);
    EXPECT_EQ(stream->starts, 1) << "the one-shot stream, started by its open";
    EXPECT_TRUE(stream->released);
    const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
    EXPECT_NEAR(testing::peakFrequency(std::vector<float>(mono.begin() + 2205, mono.begin() + 6615), 44100) / 440.0, 1.0,
                0.01);
}

TEST_F(MusicRequests, FallbacksWhenAnEngineCannotStart) {
    // No SoundFont: the wavetable engine does not start, OPL3 plays.
    set("midiMode", "wavetable");
    embeddedSoundFontReader = [] { return EmbeddedResource{}; };
    ::testing::internal::CaptureStderr();
    initMusic();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING: Cannot cache XMI 'broken': Truncated XMI header\n"
              "ERROR: Embedded default SoundFont resource is missing.\n");
    EXPECT_FALSE(wavetableEngine.thread.joinable()) << "no thread without a SoundFont";
    EXPECT_EQ(wavetableEngine.stopEvent, nullptr) << "and no events";
    ::testing::internal::CaptureStderr();
    playXmi("gu61", false, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: Embedded default SoundFont resource is missing.\n"
              "ERROR: Persistent wavetable engine failed; falling back to OPL3.\n");
    EXPECT_EQ(musicState.midiMode, "opl3");
    ASSERT_TRUE(eventually([] { return requestDone(oplEngine); }));
    EXPECT_EQ(device.lastStream()->request.format, StreamSampleFormat::pcm16);
    // The fallback lasts one request.
    embeddedSoundFontReader = &testing::defaultSoundFontResource;
    playXmi("gu61", false, false);
    EXPECT_EQ(musicState.midiMode, "wavetable");
    ASSERT_TRUE(eventually([] { return requestDone(wavetableEngine); }));
    shutdownMusic();

    // No stream for the OPL engine: the legacy worker tries, and its own
    // stream fails as well.
    set("midiMode", "opl2");
    device.settings.opens = false;
    initMusic();
    ::testing::internal::CaptureStderr();
    playXmi("gu61", false, false);
    joinMusicWorker(musicState.legacyThread, 3000, "legacy-midi");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: Persistent OPL engine failed; using the legacy playback path.\n");
    EXPECT_FALSE(playingNow());
}

TEST_F(MusicRequests, DisabledMusicOnlyStops) {
    set("midiMode", "opl3");
    initMusic();
    device.stallAfter(30);
    playXmi("long", false, true);
    ASSERT_TRUE(eventually([] { return playingNow(); }));
    set("midiEnabled", false);
    playXmi("gu61", false, false);
    EXPECT_FALSE(playingNow());
    EXPECT_EQ(musicState.backgroundSong, "long") << "nothing new is asked for";
    std::lock_guard lock(oplEngine.mutex);
    EXPECT_EQ(oplEngine.request.song, nullptr) << "the engine got a stop";
}

TEST_F(MusicRequests, SettingsChangesMoveTheBackgroundSong) {
    set("midiMode", "opl3");
    initMusic();
    device.stallAfter(40);
    playXmi("long", false, false);
    ASSERT_TRUE(eventually([] { return playingNow(); }));
    // The volume alone changes nothing else.
    set("midiVolume", 30);
    applyMusicSettings();
    EXPECT_FLOAT_EQ(musicMix.musicVolume, 0.3f);
    EXPECT_FALSE(wavetableEngine.thread.joinable());
    // Another mode: the background song moves to the wavetable engine.
    set("midiMode", "wavetable");
    LogWatch log;
    applyMusicSettings();
    EXPECT_TRUE(wavetableEngine.thread.joinable());
    EXPECT_TRUE(log.has("play XMI 'long' transient=false loop=false"));
    // The OPL stream plays out what its cut song left; the wavetable stream
    // holds the song after 200 periods (2 s of its 6 s), so that it still
    // plays when looked at: the device plays at the engine's pace and would
    // otherwise run through it in a moment.
    device.stallAfter(200);
    ASSERT_TRUE(eventually([] { return playingNow(); }));
    EXPECT_EQ(device.lastStream()->request.format, StreamSampleFormat::float32);
    // Music switched off stops it.
    set("midiEnabled", false);
    applyMusicSettings();
    EXPECT_FALSE(playingNow());
    // Switched on again: the background song plays again.
    set("midiEnabled", true);
    LogWatch again;
    applyMusicSettings();
    EXPECT_TRUE(again.has("play XMI 'long' transient=false loop=false"));
}

TEST_F(MusicRequests, StopAllLeavesThreadsForShutdown) {
    set("midiMode", "opl3");
    initMusic();
    playXmi("loop", false, false);
    ASSERT_TRUE(eventually([] { return playingNow(); }));
    stopAllMusic();
    EXPECT_FALSE(playingNow());
    EXPECT_TRUE(oplEngine.thread.joinable()) << "waits for nothing";
    EXPECT_TRUE(musicStopEvent()->wait(0));
    shutdownMusic();
    EXPECT_FALSE(oplEngine.thread.joinable());
    EXPECT_EQ(oplEngine.stopEvent, nullptr);
    EXPECT_TRUE(device.lastStream()->released);
    EXPECT_EQ(device.priorityScopesEntered(), device.priorityScopesLeft());
}

}  // namespace
}  // namespace tavrin
