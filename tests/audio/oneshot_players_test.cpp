// The one-shot players: a song once through its own stream, its end heard
// in full, the settings each request carries, and the legacy worker's loop.

#include <gtest/gtest.h>

#include "audio/audio_event.h"
#include "audio/oneshot_players.h"
#include "music_test_support.h"
#include "support/midi_writer.h"
#include "support/spectrum.h"
#include "tools/assets/cli_tools.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::MidiTrackWriter;
using testing::songOf;
using testing::MusicTest;
using testing::eventually;

// A note of A4 held to the very end of a song of `ms` milliseconds.
MusicSong heldNote(int ms) {
    // 960 ticks a quarter at 0.5 s: 1.92 ticks a millisecond.
    const auto ticks = static_cast<std::uint32_t>(ms * 1.92);
    return songOf(MidiTrackWriter().program(0, 0, 73).noteOn(0, 0, 69, 110).noteOff(ticks, 0, 69).endOfTrack(0));
}

MusicSettings mode(const char* name) { return MusicSettings{name, 0, "default.sf2"}; }

class OneShot : public MusicTest {};

TEST_F(OneShot, TheSongsEndOrAStopReleasesItsNotesBeforeTheStreamGoesOnSilence) {
    constexpr double rate = 44100;
    for (const char* name : {"opl3", "wavetable"}) {
        for (const bool stopped : {false, true}) {
            const std::string what = std::string(name) + (stopped ? ", stopped" : ", played out");
            // Stopped 250 ms into the note, or played to its end at 500 ms.
            device.settings.onBufferEvent = [stopped](int event) {
                if (stopped && event == 25) {
                    musicState.musicPlaying = false;
                    signalMusicStop();
                }
            };
            playMidiSync(heldNote(stopped ? 2000 : 500), true, mode(name));
            clearMusicStop();
            const auto stream = device.lastStream();
            EXPECT_TRUE(stream->released) << what;
            EXPECT_LT(stream->droppedPeak, 1e-4f) << what << ": sound left in the queue";
            const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
            EXPECT_TRUE(testing::endsOnSilence(mono, 0, mono.size(), device.settings.periodFrames, rate)) << what;
            // The note sounds up to the song's end (or the stop) and releases
            // after it, for at most 250 ms (and what was queued at the stop).
            const double cut = stopped ? (4 + 25) * 441 / rate : 0.5;
            EXPECT_GT(testing::soundEnd(mono), (cut + 0.001) * rate) << what;
            EXPECT_LE(testing::soundEnd(mono), (cut + 0.25) * rate + device.settings.bufferFrames) << what;
            EXPECT_FALSE(musicState.musicPlaying.load());
        }
    }
    device.settings.onBufferEvent = nullptr;
}

TEST_F(OneShot, ModesAndTheirStreams) {
    struct Case {
        const char* mode;
        std::string warning;
        bool wavetable;
        bool generalMidi;
    };
    const Case cases[] = {
        {"opl3", "", false, false},
        {"opl", "", false, false},
        {"", "WARNING: Unknown music mode '', defaulting to opl3.\n", false, false},
        {"Wavetable", "WARNING: Unknown music mode 'Wavetable', defaulting to opl3.\n", false, false},
        {"wavetable", "", true, false},
        {"general", "", false, true},
    };
    for (const Case& c : cases) {
        const int streamsBefore = device.openRequests();
        const int restartsBefore = midi.record->restarts;
        ::testing::internal::CaptureStderr();
        playMidiSync(heldNote(100), true, mode(c.mode));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning) << c.mode;
        EXPECT_EQ(device.openRequests() - streamsBefore, c.generalMidi ? 0 : 1) << c.mode;
        EXPECT_EQ(midi.record->restarts - restartsBefore, c.generalMidi ? 1 : 0) << c.mode;
        if (!c.generalMidi) {
            const auto stream = device.lastStream();
            EXPECT_EQ(stream->request.format, c.wavetable ? StreamSampleFormat::float32 : StreamSampleFormat::pcm16);
            EXPECT_EQ(stream->starts, 1) << "started by its open";
            const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
            EXPECT_NEAR(testing::peakFrequency(std::vector<float>(mono.begin() + 441, mono.begin() + 4410), 44100) / 440.0,
                        1.0, 0.01)
                << c.mode;
        }
    }
}

TEST_F(OneShot, BackgroundPositionOnTheOplPlayer) {
    // Not transient: it starts from the saved position and keeps where it
    // was stopped; a song that played to its end starts again from 0.
    musicState.savedPosition = 0.25;
    device.settings.onBufferEvent = [](int event) {
        if (event == 10) {
            musicState.musicPlaying = false;
            signalMusicStop();
        }
    };
    playOplOnce(heldNote(2000), false, mode("opl3"));
    clearMusicStop();
    EXPECT_NEAR(musicState.savedPosition.load(), 0.25 + (4 + 10) * 441 / 44100.0, 441 / 44100.0);
    device.settings.onBufferEvent = nullptr;
    playOplOnce(heldNote(500), false, mode("opl3"));
    EXPECT_EQ(musicState.savedPosition.load(), 0.0);
    // A transient song neither uses nor changes it.
    musicState.savedPosition = 0.3;
    playOplOnce(heldNote(500), true, mode("opl3"));
    EXPECT_EQ(musicState.savedPosition.load(), 0.3);
    const std::vector<float> mono = testing::channelOf(device.lastStream()->playedSamples(), 0);
    EXPECT_LT(testing::firstSound(mono), 441u);
}

TEST_F(OneShot, SoundFontPlayerKeepsLongDeltasInSixtyFourBits) {
    // 2^28 - 1 ticks at the slowest tempo and division 1: some 2·10^11 frames.
    const MusicSong song = songOf(MidiTrackWriter().tempo(0, 0xFFFFFF).noteOn(0, 0, 60, 100).noteOn(0x0FFFFFFF, 0, 62, 100), 1);
    device.settings.onBufferEvent = [](int event) {
        if (event == 30) {
            musicState.musicPlaying = false;
            signalMusicStop();
        }
    };
    playSoundFontOnce(song, true, mode("wavetable"));
    clearMusicStop();
    const auto stream = device.lastStream();
    EXPECT_TRUE(stream->released);
    EXPECT_GE(stream->playedFrames(), 30u * 441) << "the long delta is being rendered when the stop comes";

    // Division 0 gives no tick length: nothing is played.
    const int before = device.openRequests();
    playSoundFontOnce(songOf(MidiTrackWriter().noteOn(0, 0, 60, 100).endOfTrack(10), 0), true, mode("wavetable"));
    EXPECT_EQ(device.openRequests(), before);
}

TEST_F(OneShot, SoundFontPlayerFallsBackToOpl) {
    embeddedSoundFontReader = [] { return EmbeddedResource{}; };
    ::testing::internal::CaptureStderr();
    playSoundFontOnce(heldNote(100), true, mode("wavetable"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: Embedded default SoundFont resource is missing.\n"
              "ERROR: Failed to load the embedded default SoundFont.\n"
              "Falling back to OPL3 synthesis.\n"
              "WARNING: Unknown music mode 'wavetable', defaulting to opl3.\n");
    EXPECT_EQ(device.lastStream()->request.format, StreamSampleFormat::pcm16);
}

TEST_F(OneShot, LegacyWorkerLoopsFromTheStartUntilStopped) {
    set("midiMode", "legacy");
    readMusicSettings();
    musicState.savedPosition = 0.4;
    ::testing::internal::CaptureStderr();
    playXmi("loop", false, false);
    ASSERT_TRUE(eventually([&] { return device.openRequests() >= 3; })) << "pass after pass, each its own stream";
    stopMusicTrack();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(musicState.legacyThread.joinable());
    EXPECT_FALSE(musicState.musicPlaying.load());
    // A new background song starts at 0, and the passes after the first are
    // sought to 0 too: each one begins with the note of the song's start.
    for (const auto& stream : device.streams()) {
        const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
        if (mono.size() < 4410) continue;
        EXPECT_LT(testing::firstSound(mono), 441u);
    }
}

TEST_F(OneShot, BrokenSongsEndQuietly) {
    for (const char* name : {"opl3", "wavetable", "general"}) {
        ::testing::internal::CaptureStderr();
        playMidiSync(std::make_shared<const Bytes>(Bytes{'M', 'T', 'h', 'd'}), true, mode(name));
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find("ERROR: "), std::string::npos) << name;
        EXPECT_FALSE(musicState.musicPlaying.load()) << name;
    }
}

// -x SONG play: the song once, as the configured back end plays it.
TEST_F(OneShot, CommandLinePlayUsesTheConfiguredMode) {
    struct Case {
        const char* mode;  // null: no midiMode in the configuration
        std::string error;
        StreamSampleFormat format;
        bool generalMidi;
    };
    const Case cases[] = {
        {nullptr, "", StreamSampleFormat::pcm16, false},
        {"wavetable", "", StreamSampleFormat::float32, false},
        {"dual_opl2", "", StreamSampleFormat::pcm16, false},
        {"OPL3", "WARNING: Unknown music mode 'OPL3', defaulting to opl3.\n", StreamSampleFormat::pcm16, false},
        {"general", "", StreamSampleFormat::pcm16, true},
    };
    for (const Case& c : cases) {
        appConfig = nlohmann::json::parse(defaultConfigText);
        if (c.mode == nullptr) {
            appConfig.erase("midiMode");
        } else {
            appConfig["midiMode"] = c.mode;
        }
        musicState.savedPosition = 0.75;
        const int streamsBefore = device.openRequests();
        const int restartsBefore = midi.record->restarts;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runXmiTool("GU61", "play"), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << (c.mode ? c.mode : "none");
        EXPECT_EQ(midi.record->restarts - restartsBefore, c.generalMidi ? 1 : 0);
        EXPECT_EQ(musicState.savedPosition.load(), 0.75) << "the song is transient";
        if (c.generalMidi) {
            EXPECT_EQ(device.openRequests(), streamsBefore);
            continue;
        }
        ASSERT_EQ(device.openRequests() - streamsBefore, 1);
        const auto stream = device.lastStream();
        EXPECT_EQ(stream->request.format, c.format);
        // The four notes from the song's start: A4 first, 250 ms apart.
        const std::vector<float> mono = testing::channelOf(stream->playedSamples(), 0);
        ASSERT_GE(mono.size(), 44100u) << "the song lasts a second";
        EXPECT_LT(testing::firstSound(mono), 441u);
        const double expected = c.format == StreamSampleFormat::float32
                                    ? testing::soundFontNoteHz(73, 69, 44100)
                                    : testing::fourNoteHz[0];
        EXPECT_NEAR(testing::peakFrequency(std::vector<float>(mono.begin() + 2205, mono.begin() + 8820), 44100) /
                        expected,
                    1.0, 0.01);
    }
}

}  // namespace
}  // namespace tavrin
