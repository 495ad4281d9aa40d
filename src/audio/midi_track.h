#pragma once
// The readers every music player shares over a converted song (a format-0
// Standard MIDI File): the header with its first track, variable-length
// quantities, and the test whether the song loops as a whole by its own
// loop markers (controller 116 at its start, 117 at its end).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

struct MidiTrackInfo {
    std::uint16_t division = 0;  // ticks per quarter note
    std::size_t trackStart = 0;  // first byte after the track's chunk header
    std::size_t trackEnd = 0;    // end of its data, never past the song
};

// The division and the first "MTrk" chunk. Prints "ERROR: Invalid MIDI
// header." or "ERROR: Could not find MIDI track." on standard error and
// yields nothing when there is none.
std::optional<MidiTrackInfo> parseMidiHeader(std::span<const std::uint8_t> song);

// A variable-length quantity at `position`, which moves past it; stops at
// `limit` with what was read so far. Longer encodings keep their low 32 bits.
std::uint32_t readMidiVarLen(std::span<const std::uint8_t> song, std::size_t& position, std::size_t limit);

// One event of a track, read after its delta time.
struct MidiEvent {
    enum class Kind { meta, sysex, channel };
    Kind kind = Kind::channel;
    std::uint8_t status = 0;  // the meta event's type, or the channel event's status byte
    std::uint32_t length = 0;  // meta and system exclusive: the length the event gives itself
    // Meta and system exclusive: as much of that length as lies inside the
    // track (shorter than `length` when the track is cut short). Channel
    // events: their one or two data bytes.
    std::span<const std::uint8_t> data;
};

// The event at `position`, which moves past it; a running status stands in
// for a missing status byte and is updated by each new one. Nothing when the
// track ends inside the event's head or data bytes, or a data byte comes
// before any status. Status bytes 0xF1-0xFE other than 0xF7 and 0xFF read
// as channel events with two data bytes: players decide what they mean.
std::optional<MidiEvent> readMidiEvent(std::span<const std::uint8_t> song, std::size_t& position, std::size_t end,
                                       std::uint8_t& runningStatus);

// Whether controller 116 value 0 stands at tick 0 and the last controller
// 117 (value 64 or more) at the tick of the end-of-track event.
bool detectFullSongLoop(std::span<const std::uint8_t> song);

// One line on standard error, as the music's error and warning lines go, or
// to the sink installed in its place.
void printMusicLine(const char* text);

// Takes the music's lines in place of standard error; nullptr (the default)
// sends them to standard error again. A host that keeps standard error for
// its own reports (a fuzzing rig, whose crash and leak reports go there)
// installs one to keep the lines of a flood of bad songs out of it.
using MusicLineSink = void (*)(const char* text);
void setMusicLineSink(MusicLineSink sink);

}  // namespace tavrin
