// General MIDI: the song as stream events, its blocks of at most 64 KiB, the
// stream's properties and volume, the start gate and the failures, on a
// simulated MIDI stream.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/general_midi.h"
#include "audio/music_mix.h"
#include "music_test_support.h"
#include "support/midi_writer.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::MidiTrackWriter;
using testing::songOf;
using testing::MusicTest;
using testing::eventually;

std::vector<std::uint32_t> eventsOf(const MidiTrackWriter& track) {
    const MusicSong song = songOf(track);
    const auto info = parseMidiHeader(*song);
    return buildMidiStreamEvents(*song, *info, initialMidiTempo(*song, *info));
}

std::uint32_t shortMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    return midiEventShort | status | (std::uint32_t{d1} << 8) | (std::uint32_t{d2} << 16);
}

TEST(GeneralMidiEvents, TrackBecomesStreamEvents) {
    struct Case {
        const char* what;
        MidiTrackWriter track;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        {"a tempo change at tick 1920 keeps the opening at 500000 and changes at its tick",
         MidiTrackWriter().noteOn(0, 0, 60, 0).tempo(1920, 250000).noteOn(10, 0, 62, 0).endOfTrack(0),
         {0, 0, midiEventTempo | 500000, 0, 0, shortMessage(0x90, 60, 0), 1920, 0, midiEventTempo | 250000, 10, 0,
          shortMessage(0x90, 62, 0)}},
        {"a tempo at tick 0 is the opening tempo",
         MidiTrackWriter().tempo(0, 600000).noteOn(5, 1, 60, 0).endOfTrack(0),
         {0, 0, midiEventTempo | 600000, 0, 0, midiEventTempo | 600000, 5, 0, shortMessage(0x91, 60, 0)}},
        {"a text event's delta is carried to the next event",
         MidiTrackWriter().noteOn(0, 0, 60, 0).raw(480, {0xFF, 0x01, 0x02, 'h', 'i'}).noteOn(0, 0, 64, 0).endOfTrack(0),
         {0, 0, midiEventTempo | 500000, 0, 0, shortMessage(0x90, 60, 0), 480, 0, shortMessage(0x90, 64, 0)}},
        {"SysEx is not sent; running status is",
         MidiTrackWriter().raw(7, {0xF0, 0x02, 0x11, 0xF7}).raw(3, {0xB2, 7, 100}).raw(1, {10, 64}).raw(0, {0xC2, 5}),
         {0, 0, midiEventTempo | 500000, 10, 0, shortMessage(0xB2, 7, 100), 1, 0, shortMessage(0xB2, 10, 64), 0, 0,
          shortMessage(0xC2, 5, 0)}},
        {"events after the end of the track are not sent",
         MidiTrackWriter().noteOff(0, 0, 60).endOfTrack(5).noteOn(0, 0, 60, 0),
         {0, 0, midiEventTempo | 500000, 0, 0, midiEventShort | 0x80 | (60 << 8) | (0x40 << 16)}},
        {"a tempo event of another length is skipped",
         MidiTrackWriter().raw(0, {0xFF, 0x51, 0x02, 0x01, 0x02}).noteOn(4, 0, 1, 0),
         {0, 0, midiEventTempo | 500000, 4, 0, shortMessage(0x90, 1, 0)}},
        {"a broken event ends the walk", MidiTrackWriter().noteOn(0, 0, 60, 0).raw(2, {0x90, 0x40}),
         {0, 0, midiEventTempo | 500000, 0, 0, shortMessage(0x90, 60, 0)}},
    };
    for (const Case& c : cases) EXPECT_EQ(eventsOf(c.track), c.words) << c.what;
}

TEST(GeneralMidiEvents, NoteOnVelocitiesAreRaisedByATenth) {
    const std::pair<int, int> cases[] = {{100, 110}, {114, 125}, {115, 127}, {127, 127}, {1, 1}, {5, 6}, {0, 0}};
    for (const auto& [velocity, sent] : cases) {
        const auto words = eventsOf(MidiTrackWriter().noteOn(0, 3, 64, velocity).noteOff(0, 3, 64));
        ASSERT_EQ(words.size(), 9u);
        EXPECT_EQ(words[5], shortMessage(0x93, 64, static_cast<std::uint8_t>(sent))) << velocity;
        EXPECT_EQ(words[8], midiEventShort | 0x83 | (64 << 8) | (0x40 << 16)) << "note-offs keep theirs";
    }
}

class GeneralMidi : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        set("midiMode", "general");
        readMusicSettings();
    }
    std::vector<std::uint32_t> played() { return midi.record->playedWords(); }
};

TEST_F(GeneralMidi, LongSongsAreQueuedInBlocksOfAtMost64KiB) {
    // 12,000 events: more than two blocks' worth.
    MidiTrackWriter track;
    for (int i = 0; i < 6000; ++i) track.noteOn(1, 0, 60 + i % 12, 100).noteOff(1, 0, 60 + i % 12);
    track.endOfTrack(0);
    const MusicSong song = songOf(track);
    const auto info = parseMidiHeader(*song);
    const std::vector<std::uint32_t> all = buildMidiStreamEvents(*song, *info, 500000);
    ASSERT_EQ(all.size(), 3u * 12001);
    ::testing::internal::CaptureStderr();
    midiStreamPlay(song, false, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(played(), all);
    EXPECT_EQ(midi.record->blockEvents, (std::vector<std::size_t>{5461, 5461, 1079}));
    EXPECT_EQ(midi.record->prepared, 0) << "every block unprepared";
    EXPECT_FALSE(musicState.musicPlaying.load());
}

TEST_F(GeneralMidi, StreamPropertiesAndVolume) {
    setSceneMix(true);  // gameplay: 0.8
    midiStreamPlay(songOf(MidiTrackWriter().tempo(0, 400000).noteOn(0, 0, 60, 100).endOfTrack(96), 96), false, false);
    midiStreamPlay(songOf(MidiTrackWriter().noteOn(0, 0, 60, 100).endOfTrack(96), 480), false, false);
    EXPECT_EQ(midi.record->opens, 1) << "the stream stays open between songs";
    EXPECT_EQ(midi.record->divisions, (std::vector<std::uint32_t>{96, 480}));
    EXPECT_EQ(midi.record->tempos, (std::vector<std::uint32_t>{400000, 500000}));
    // round down at the song's start: 0.8 × 65535 = 52428.
    ASSERT_EQ(midi.record->volumes.size(), 2u);
    EXPECT_EQ(midi.record->volumes[0], 52428u * 0x10001u);
    EXPECT_GE(midi.record->stops, 1) << "stopped and reset before the next song";
    // While it is open, the scene mix and the duck set its volume (rounded).
    setDialogueDuck(true);
    EXPECT_EQ(midi.record->volumes.back(), 22937u * 0x10001u);  // 0.35
    setSceneMix(false);
    EXPECT_EQ(midi.record->volumes.back(), 65535u * 0x10001u);
    set("midiVolume", 50);
    applyMusicSettings();
    EXPECT_EQ(midi.record->volumes.back(), 32768u * 0x10001u);
    shutdownMusic();
    setSceneMix(true);
    EXPECT_EQ(midi.record->volumes.back(), 32768u * 0x10001u) << "a closed stream is left alone";
}

TEST_F(GeneralMidi, GatedSongWaitsForTheGate) {
    // Stopped before its release: it never starts.
    prepareXmi("gu61", false, false, true);
    EXPECT_TRUE(generalMidi.gated.load());
    EXPECT_TRUE(generalMidi.preparedEvent->wait(0));
    EXPECT_FALSE(isPreparedMusicStarted());
    stopMusicTrack();
    EXPECT_TRUE(generalMidi.startedEvent->wait(0));
    EXPECT_EQ(midi.record->restarts, 0);
    EXPECT_TRUE(played().empty());
    EXPECT_FALSE(musicState.musicPlaying.load());

    // Released: it starts, and counts as started 300 ms later.
    prepareXmi("gu61", false, false, true);
    EXPECT_FALSE(generalMidi.startedEvent->wait(0)) << "each request resets the gate";
    const auto released = std::chrono::steady_clock::now();
    startPreparedMusic();
    EXPECT_GE(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(290));
    EXPECT_TRUE(isPreparedMusicStarted());
    EXPECT_EQ(midi.record->restarts, 1);
    joinMusicWorker(musicState.legacyThread, 3000, "legacy-midi");
    EXPECT_EQ(played().size(), 3u * (1 + 1 + 8));  // tempo, program, four notes on and off
}

TEST_F(GeneralMidi, UngatedRequestsPlayAtOnceAndLoop) {
    playXmi("loop", false, false);
    ASSERT_TRUE(eventually([&] { return midi.record->restarts >= 3; })) << "the full-song loop plays again";
    stopMusicTrack();
    EXPECT_FALSE(musicState.legacyThread.joinable());
    EXPECT_FALSE(musicState.musicPlaying.load());
    ::testing::internal::CaptureStderr();
    playXmi("nothing", false, false);
    joinMusicWorker(musicState.legacyThread, 3000, "legacy-midi");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: XMI file 'nothing' not found.\n");
    EXPECT_TRUE(findCachedXmi("loop") != nullptr) << "the worker converts songs as they are asked for";
}

TEST_F(GeneralMidi, FailuresAreReportedAndReleaseTheGate) {
    struct Case {
        const char* what;
        testing::FakeMidiSettings settings;
        std::string error;
    };
    const Case cases[] = {
        {"no MIDI device", {false, false, -1, -1, false}, "ERROR: midiStreamOpen failed.\n"},
        {"header refused", {true, false, 0, -1, false}, "ERROR: midiOutPrepareHeader failed.\n"},
        {"queue refused", {true, false, -1, 0, false}, "ERROR: midiStreamOut failed.\n"},
        {"restart refused", {true, false, -1, -1, true}, "ERROR: midiStreamRestart failed.\n"},
    };
    for (const Case& c : cases) {
        midi.settings = c.settings;
        ::testing::internal::CaptureStderr();
        prepareXmi("gu61", false, false, true);
        releaseMusicStartGate();
        waitForPreparedMusic();
        joinMusicWorker(musicState.legacyThread, 3000, "legacy-midi");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.what;
        EXPECT_TRUE(generalMidi.startedEvent->wait(0)) << c.what;
        EXPECT_FALSE(musicState.musicPlaying.load()) << c.what;
        EXPECT_EQ(midi.record->prepared, 0) << c.what;
        shutdownMusic();
    }
}

TEST_F(GeneralMidi, StopWhilePlayingResetsTheOutput) {
    midi.settings.holdBlocks = true;
    playXmi("gu61", false, false);
    ASSERT_TRUE(eventually([] { return musicState.musicPlaying.load(); }));
    const int resets = midi.record->resets;
    stopMusicTrack();
    EXPECT_GT(midi.record->resets, resets);
    EXPECT_EQ(midi.record->prepared, 0);
    EXPECT_TRUE(generalMidiStreamOpen()) << "stopped and reset, kept open";
    shutdownMusic();
    EXPECT_FALSE(generalMidiStreamOpen());
}

}  // namespace
}  // namespace tavrin
