#pragma once
// A Standard MIDI File read into one time-ordered list of channel events for
// the OPL player: formats 0 and 1 (the tracks merged by time, track order
// breaking ties), running status, tempo changes in any track; SysEx and the
// other meta events are skipped. A file with SMPTE time division, format 2 or
// no track is refused. A track whose data breaks off ends there.

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace tavrin {

struct MidiSongEvent {
    // Time from the start in microseconds × ticks per quarter note (the
    // division), so the tempo map adds up without rounding.
    std::uint64_t time = 0;
    std::uint8_t status = 0;  // 0x80-0xEF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct MidiSong {
    std::uint16_t division = 0;  // ticks per quarter note
    std::vector<MidiSongEvent> events;
    std::uint64_t endTime = 0;  // the end of the longest track, in the same unit

    // The frame (at `sampleRate`) on which a time falls, rounded down.
    std::uint64_t frameOf(std::uint64_t time, int sampleRate) const;
};

Result<MidiSong> parseMidiSong(std::span<const std::uint8_t> file);

}  // namespace tavrin
