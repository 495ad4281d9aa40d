#pragma once
// Writes Standard MIDI Files for the music tests, fuzz seeds and benchmarks.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "audio/music_song.h"

namespace tavrin::testing {

// One track's events, each after a delta in ticks. Bytes are written as given
// (so running status and broken data can be written too).
class MidiTrackWriter {
public:
    MidiTrackWriter& raw(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes);
    MidiTrackWriter& noteOn(std::uint32_t delta, int channel, int key, int velocity);
    MidiTrackWriter& noteOff(std::uint32_t delta, int channel, int key);
    MidiTrackWriter& controller(std::uint32_t delta, int channel, int number, int value);
    MidiTrackWriter& program(std::uint32_t delta, int channel, int program);
    MidiTrackWriter& bend(std::uint32_t delta, int channel, int value);  // 0-16383
    MidiTrackWriter& tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter);
    MidiTrackWriter& endOfTrack(std::uint32_t delta);
    // Sets the bend range with RPN 0 (semitones and cents).
    MidiTrackWriter& bendRange(std::uint32_t delta, int channel, int semitones, int cents = 0);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

void writeVarLen(std::vector<std::uint8_t>& out, std::uint32_t value);

// A file of the given format and division with one MTrk chunk per track.
std::vector<std::uint8_t> midiFile(std::uint16_t format, std::uint16_t division,
                                   const std::vector<MidiTrackWriter>& tracks);

// One track as a song the music players take (a format 0 file).
inline MusicSong songOf(const MidiTrackWriter& track, std::uint16_t division = 960) {
    return std::make_shared<const std::vector<std::uint8_t>>(midiFile(0, division, {track}));
}

}  // namespace tavrin::testing
