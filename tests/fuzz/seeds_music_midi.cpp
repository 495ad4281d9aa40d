// Seed entries for fuzz_music_midi: converted songs with loops, tempo changes,
// running status, SysEx and text events, and one cut short.
#include <cstdint>
#include <vector>

#include "audio/xmi_to_midi.h"
#include "support/midi_writer.h"
#include "support/xmi_writer.h"

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> musicMidiSeeds() {
    using namespace tavrin::testing;
    std::vector<std::vector<std::uint8_t>> seeds;
    seeds.push_back(convertXmiDataToMidi(xmiEntry(fourNoteXmiEvents())));
    MidiTrackWriter loops;
    loops.controller(0, 0, 116, 0).program(0, 0, 0).controller(0, 0, 116, 2).noteOn(0, 0, 60, 100)
        .controller(30, 0, 117, 127).noteOff(0, 0, 60).controller(0, 0, 7, 90).controller(0, 0, 39, 3)
        .controller(0, 0, 11, 70).controller(0, 0, 121, 0).controller(40, 0, 117, 127).endOfTrack(0);
    seeds.push_back(midiFile(0, 960, {loops}));
    MidiTrackWriter mixed;
    mixed.tempo(0, 400000).noteOn(0, 9, 36, 127).raw(10, {38, 90}).raw(5, {0xF0, 0x02, 0x01, 0xF7})
        .raw(7, {0xFF, 0x01, 0x03, 'a', 'b', 'c'}).tempo(1920, 250000).bend(3, 1, 9000).raw(0, {0xD1, 0x20})
        .raw(0, {0xA1, 60, 10}).noteOn(0, 1, 72, 0).endOfTrack(10);
    seeds.push_back(midiFile(0, 96, {mixed}));
    std::vector<std::uint8_t> cut = midiFile(0, 480, {mixed});
    cut.resize(cut.size() - 7);
    seeds.push_back(cut);
    return seeds;
}

}  // namespace tavrin::fuzzseeds
