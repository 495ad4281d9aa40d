#pragma once
// Writes XMI songs for the music tests, fuzz seeds and benchmarks: the event
// stream (delays as runs of bytes below 0x80, note-ons carrying their
// duration) and the entry around it as XMI.HVB stores it.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tavrin::testing {

class XmiEventWriter {
public:
    // A delay in XMI ticks (1/120 s), written as a run of bytes of at most 127.
    XmiEventWriter& delay(std::uint32_t ticks);
    XmiEventWriter& noteOn(int channel, int key, int velocity, std::uint32_t durationTicks);
    XmiEventWriter& program(int channel, int program);
    XmiEventWriter& controller(int channel, int number, int value);
    XmiEventWriter& tempo(std::uint32_t microsecondsPerQuarter);
    XmiEventWriter& endOfTrack();
    XmiEventWriter& raw(std::initializer_list<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// An XMI entry around an event stream: the 50 header bytes a reader skips,
// a TIMB chunk, an optional branch table of `branches` records (none when
// negative) and the EVNT chunk.
std::vector<std::uint8_t> xmiEntry(const std::vector<std::uint8_t>& events, int branches = -1);

// The test song: program 73 (flute) on channel 0 and the notes A4, C5, E5
// and A5, each 30 ticks (250 ms) after the one before and held 24 ticks
// (200 ms), then the end of the track 30 ticks after the last.
std::vector<std::uint8_t> fourNoteXmiEvents();

// A chord that sounds up to the very end of its song: flute A4 (program 73)
// on channel 0 and strings C5 (program 48) on channel 1 from the start,
// held `ticks` ticks, the end of the track on the tick of their note-offs.
// With `loop` the song is marked to loop as a whole: controller 116 value 0
// at its start and 117 value 127 at its end.
std::vector<std::uint8_t> heldChordXmiEvents(std::uint32_t ticks, bool loop);

}  // namespace tavrin::testing
