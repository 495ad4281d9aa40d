// The song readers every music player shares: the header and its first
// track, variable-length quantities, single events and the whole-song loop
// test; and where the music's lines go.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/midi_track.h"
#include "support/midi_writer.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::MidiTrackWriter;
using testing::midiFile;

Bytes song(const MidiTrackWriter& track, std::uint16_t division = 960) { return midiFile(0, division, {track}); }

TEST(MidiHeader, FindsTheFirstTrackOrSaysWhy) {
    const Bytes good = song(MidiTrackWriter().noteOn(0, 0, 60, 100).endOfTrack(10), 480);
    Bytes longTrack = good;
    longTrack[21] = 0xFF;  // the track's length far beyond the file
    Bytes headerOnly = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0};
    // "MTrk" whose chunk header ends exactly at the end of the file.
    Bytes bareChunk = headerOnly;
    bareChunk.insert(bareChunk.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    Bytes junkFirst = headerOnly;
    junkFirst.insert(junkFirst.end(), {1, 2, 3, 'M', 'T', 'r', 'k', 0, 0, 0, 1, 0x00, 0x90});
    struct Case {
        const char* what;
        Bytes bytes;
        bool found;
        std::size_t start, end;
        std::uint16_t division;
        std::string error;
    };
    const Case cases[] = {
        {"a converted song", good, true, 22, good.size(), 480, ""},
        {"a track longer than the file is cut to it", longTrack, true, 22, longTrack.size(), 480, ""},
        {"bytes before the chunk are searched through", junkFirst, true, 25, 26, 960, ""},
        {"14 bytes of header, no track", headerOnly, false, 0, 0, 0, "ERROR: Could not find MIDI track.\n"},
        {"a chunk header ending at the end", bareChunk, false, 0, 0, 0, "ERROR: Could not find MIDI track.\n"},
        {"13 bytes", Bytes(good.begin(), good.begin() + 13), false, 0, 0, 0, "ERROR: Invalid MIDI header.\n"},
        {"not MThd", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 3, 0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, 0, 0},
         false, 0, 0, 0, "ERROR: Invalid MIDI header.\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const std::optional<MidiTrackInfo> info = parseMidiHeader(c.bytes);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.what;
        ASSERT_EQ(info.has_value(), c.found) << c.what;
        if (!info) continue;
        EXPECT_EQ(info->trackStart, c.start) << c.what;
        EXPECT_EQ(info->trackEnd, c.end) << c.what;
        EXPECT_EQ(info->division, c.division) << c.what;
    }
}

TEST(MidiVarLen, ReadsUpToTheLimit) {
    struct Case {
        Bytes bytes;
        std::size_t limit;
        std::uint32_t value;
        std::size_t position;
    };
    const Case cases[] = {
        {{0x00}, 1, 0, 1},
        {{0x7F, 0x55}, 2, 127, 1},
        {{0x81, 0x00}, 2, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 4, 0x0FFFFFFF, 4},
        // Cut short by the limit: what was read so far.
        {{0x81, 0x81, 0x00}, 2, 129, 2},
        {{0x81}, 0, 0, 0},
        // Longer than four bytes: the low 32 bits.
        {{0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 6, 0xFFFFFFFFu, 6},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        EXPECT_EQ(readMidiVarLen(c.bytes, position, c.limit), c.value);
        EXPECT_EQ(position, c.position);
    }
}

TEST(MidiEvent, ReadsEachKindAndStopsInsideATruncatedEvent) {
    using Kind = MidiEvent::Kind;
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint8_t runningBefore;
        bool read;
        Kind kind;
        std::uint8_t status;
        std::uint32_t length;
        Bytes data;
        std::size_t position;
        std::uint8_t runningAfter;
    };
    const Case cases[] = {
        {"note on", {0x91, 0x3C, 0x40}, 0, true, Kind::channel, 0x91, 0, {0x3C, 0x40}, 3, 0x91},
        {"running status", {0x3C, 0x00}, 0x91, true, Kind::channel, 0x91, 0, {0x3C, 0x00}, 2, 0x91},
        {"program change has one data byte", {0xC2, 0x05, 0x07}, 0, true, Kind::channel, 0xC2, 0, {0x05}, 2, 0xC2},
        {"channel pressure has one data byte", {0xD0, 0x10}, 0, true, Kind::channel, 0xD0, 0, {0x10}, 2, 0xD0},
        {"tempo", {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 0x90, true, Kind::meta, 0x51, 3, {0x07, 0xA1, 0x20}, 6, 0x90},
        {"end of track", {0xFF, 0x2F, 0x00}, 0, true, Kind::meta, 0x2F, 0, {}, 3, 0},
        {"meta longer than the track", {0xFF, 0x01, 0x05, 'a', 'b'}, 0, true, Kind::meta, 0x01, 5, {'a', 'b'}, 5, 0},
        {"system exclusive", {0xF0, 0x02, 0x7E, 0xF7}, 0x80, true, Kind::sysex, 0xF0, 2, {0x7E, 0xF7}, 4, 0x80},
        {"escape", {0xF7, 0x01, 0x55}, 0, true, Kind::sysex, 0xF7, 1, {0x55}, 3, 0},
        {"an odd status reads as two data bytes", {0xF3, 0x01, 0x02}, 0, true, Kind::channel, 0xF3, 0, {0x01, 0x02}, 3, 0xF3},
        {"data byte before any status", {0x3C, 0x40}, 0, false, Kind::channel, 0, 0, {}, 0, 0},
        {"note cut after its key", {0x90, 0x3C}, 0, false, Kind::channel, 0, 0, {}, 1, 0x90},
        {"meta without its type", {0xFF}, 0, false, Kind::channel, 0, 0, {}, 1, 0},
        {"nothing left", {}, 0x90, false, Kind::channel, 0, 0, {}, 0, 0x90},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        std::uint8_t running = c.runningBefore;
        const std::optional<MidiEvent> event = readMidiEvent(c.bytes, position, c.bytes.size(), running);
        ASSERT_EQ(event.has_value(), c.read) << c.what;
        EXPECT_EQ(running, c.runningAfter) << c.what;
        if (!c.read) continue;
        EXPECT_EQ(position, c.position) << c.what;
        EXPECT_EQ(event->kind, c.kind) << c.what;
        EXPECT_EQ(event->status, c.status) << c.what;
        EXPECT_EQ(event->length, c.length) << c.what;
        EXPECT_EQ(Bytes(event->data.begin(), event->data.end()), c.data) << c.what;
    }
}

TEST(FullSongLoop, NeedsAStartAtTickZeroAndAnEndAtTheEndOfTrack) {
    struct Case {
        const char* what;
        MidiTrackWriter track;
        bool loops;
    };
    const Case cases[] = {
        {"start at 0, end at the end-of-track tick",
         MidiTrackWriter().controller(0, 0, 116, 0).noteOn(0, 0, 60, 90).controller(480, 0, 117, 127).endOfTrack(0),
         true},
        {"the last loop end wins",
         MidiTrackWriter().controller(0, 0, 116, 0).controller(100, 0, 117, 127).controller(380, 0, 117, 64).endOfTrack(0),
         true},
        {"start at tick 1", MidiTrackWriter().controller(1, 0, 116, 0).controller(479, 0, 117, 127).endOfTrack(0), false},
        {"a counted loop", MidiTrackWriter().controller(0, 0, 116, 2).controller(480, 0, 117, 127).endOfTrack(0), false},
        {"loop end below 64", MidiTrackWriter().controller(0, 0, 116, 0).controller(480, 0, 117, 63).endOfTrack(0), false},
        {"loop end before the end of track",
         MidiTrackWriter().controller(0, 0, 116, 0).controller(480, 0, 117, 127).endOfTrack(1), false},
        {"no end of track", MidiTrackWriter().controller(0, 0, 116, 0).controller(480, 0, 117, 127), false},
        {"running status and other events on the way",
         MidiTrackWriter()
             .raw(0, {0xB0, 116, 0})
             .raw(0, {0xF0, 0x02, 0x01, 0xF7})
             .raw(10, {0xFF, 0x01, 0x01, 'x'})
             .raw(0, {0xC3, 0x05})
             .raw(20, {0x90, 60, 100})
             .raw(10, {60, 0})
             .raw(0, {0xB0, 117, 127})
             .endOfTrack(0),
         true},
        {"data without a running status", MidiTrackWriter().raw(0, {0x40, 0x40}).endOfTrack(0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(detectFullSongLoop(song(c.track)), c.loops) << c.what;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(detectFullSongLoop(Bytes{1, 2, 3}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Invalid MIDI header.\n");
}

std::vector<std::string> sunkLines;

void sinkLine(const char* text) { sunkLines.emplace_back(text); }

TEST(MusicLines, GoToTheInstalledSinkAndBackToStandardErrorWithout) {
    sunkLines.clear();
    setMusicLineSink(&sinkLine);
    ::testing::internal::CaptureStderr();
    printMusicLine("WARNING: one");
    EXPECT_FALSE(parseMidiHeader(Bytes{1, 2, 3}).has_value());
    const std::string whileSunk = ::testing::internal::GetCapturedStderr();
    setMusicLineSink(nullptr);
    EXPECT_EQ(whileSunk, "");
    EXPECT_EQ(sunkLines, (std::vector<std::string>{"WARNING: one", "ERROR: Invalid MIDI header."}));

    ::testing::internal::CaptureStderr();
    printMusicLine("WARNING: two");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: two\n");
    EXPECT_EQ(sunkLines.size(), 2u);
}

}  // namespace
}  // namespace tavrin
