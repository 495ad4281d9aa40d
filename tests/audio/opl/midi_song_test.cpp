#include <gtest/gtest.h>

#include "audio/opl/midi_song.h"
#include "support/midi_writer.h"

namespace tavrin {
namespace {

using testing::MidiTrackWriter;
using testing::midiFile;

// Seconds of an event time of a song.
double seconds(const MidiSong& song, std::uint64_t time) { return static_cast<double>(time) / song.division / 1e6; }

TEST(MidiSongReading, FormatZeroWithRunningStatusAndTempoChanges) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100)
        .raw(480, {62, 90})            // running status: another note on
        .tempo(0, 250000)              // twice as fast from tick 480
        .raw(480, {0xF0, 0x02, 0x7E, 0xF7})  // SysEx, skipped
        .raw(0, {0xFF, 0x01, 0x03, 'a', 'b', 'c'})  // text, skipped
        .raw(0, {60, 0})                // running status survives meta and SysEx
        .endOfTrack(960);
    auto song = parseMidiSong(midiFile(0, 480, {track}));
    ASSERT_TRUE(song.ok()) << song.error();
    ASSERT_EQ(song->events.size(), 3u);
    EXPECT_EQ(song->events[0].status, 0x90);
    EXPECT_DOUBLE_EQ(seconds(*song, song->events[0].time), 0.0);
    EXPECT_EQ(song->events[1].data1, 62);
    EXPECT_DOUBLE_EQ(seconds(*song, song->events[1].time), 0.5);
    EXPECT_EQ(song->events[2].status, 0x90);
    EXPECT_EQ(song->events[2].data1, 60);
    EXPECT_EQ(song->events[2].data2, 0);
    EXPECT_DOUBLE_EQ(seconds(*song, song->events[2].time), 0.75);
    EXPECT_DOUBLE_EQ(seconds(*song, song->endTime), 1.25);
}

TEST(MidiSongReading, FormatOneMergesTracksByTimeWithTheTempoOfTheFirst) {
    MidiTrackWriter conductor;
    conductor.tempo(0, 1000000).tempo(96, 500000).endOfTrack(0);
    MidiTrackWriter first;
    first.noteOn(96, 0, 60, 100).noteOff(96, 0, 60).endOfTrack(0);
    MidiTrackWriter second;
    second.program(0, 1, 5).noteOn(96, 1, 64, 80).endOfTrack(200);
    auto song = parseMidiSong(midiFile(1, 96, {conductor, first, second}));
    ASSERT_TRUE(song.ok()) << song.error();
    ASSERT_EQ(song->events.size(), 4u);
    EXPECT_EQ(song->events[0].status, 0xC1);
    EXPECT_DOUBLE_EQ(seconds(*song, song->events[0].time), 0.0);
    // Same tick: the earlier track comes first.
    EXPECT_EQ(song->events[1].status, 0x90);
    EXPECT_EQ(song->events[2].status, 0x91);
    EXPECT_DOUBLE_EQ(seconds(*song, song->events[1].time), 1.0);
    EXPECT_DOUBLE_EQ(seconds(*song, song->events[3].time), 1.5);
    // The longest track ends at tick 296: 1 s + 200 ticks at 0.5 s a quarter.
    EXPECT_NEAR(seconds(*song, song->endTime), 1.0 + 200.0 / 96 * 0.5, 1e-9);
}

TEST(MidiSongReading, FrameOfRoundsDownAtTheRate) {
    MidiSong song;
    song.division = 960;
    // 1 s exactly, and 1 frame less than 1/44100 s past it.
    EXPECT_EQ(song.frameOf(960ull * 1000000, 44100), 44100u);
    EXPECT_EQ(song.frameOf(960ull * 1000000 + 960 * 22, 44100), 44100u);
    EXPECT_EQ(song.frameOf(960ull * 1000000 + 960 * 23, 44100), 44101u);
}

TEST(MidiSongReading, BrokenTracksEndWhereTheirDataEnds) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> track;
        std::size_t events;
    };
    const Case cases[] = {
        {"missing data byte", {0x00, 0x90, 60, 100, 0x10, 0x90, 62}, 1},
        {"data before any status", {0x00, 60, 100}, 0},
        {"meta length past the end", {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x40, 'x'}, 1},
        {"delta cut off", {0x00, 0x90, 60, 100, 0x81}, 1},
        {"system message", {0x00, 0x90, 60, 100, 0x00, 0xF8, 0x00, 0x80, 60, 0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0};
        file.push_back(static_cast<std::uint8_t>(c.track.size()));
        file.insert(file.end(), c.track.begin(), c.track.end());
        auto song = parseMidiSong(file);
        ASSERT_TRUE(song.ok()) << c.what << ": " << song.error();
        EXPECT_EQ(song->events.size(), c.events) << c.what;
    }
}

TEST(MidiSongReading, ChunkLongerThanTheFileIsCutToIt) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100).noteOff(96, 0, 60);
    auto file = midiFile(0, 96, {track});
    file[21] = 0xF0;  // the track claims 240 bytes
    auto song = parseMidiSong(file);
    ASSERT_TRUE(song.ok()) << song.error();
    EXPECT_EQ(song->events.size(), 2u);
}

TEST(MidiSongReading, RefusedFiles) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100).endOfTrack(0);
    auto smpte = midiFile(0, 96, {track});
    smpte[12] = 0xE7;  // -25 frames a second
    smpte[13] = 40;
    auto format2 = midiFile(2, 96, {track});
    auto noDivision = midiFile(0, 0, {track});
    auto noTrack = midiFile(0, 96, {});
    std::vector<std::uint8_t> notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    auto shortHeader = midiFile(0, 96, {track});
    shortHeader.resize(12);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* error;
    };
    const Case cases[] = {
        {"SMPTE", smpte, "MIDI file with SMPTE time division is not played"},
        {"format 2", format2, "MIDI file format 2 is not played"},
        {"division 0", noDivision, "MIDI file has a time division of 0"},
        {"no track", noTrack, "MIDI file has no track"},
        {"not MIDI", notMidi, "MIDI file has no MThd header"},
        {"short", shortHeader, "MIDI file has no MThd header"},
    };
    for (const Case& c : cases) {
        auto song = parseMidiSong(c.file);
        ASSERT_FALSE(song.ok()) << c.what;
        EXPECT_EQ(song.error(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace tavrin
