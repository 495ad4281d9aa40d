// Seed entries for fuzz_opl_midi: a first byte of options, then MIDI files of
// both formats with tempo changes, bends, controllers and percussion.
#include <cstdint>
#include <vector>

#include "support/midi_writer.h"
#include "support/opl_test_bank.h"

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> oplMidiSeeds() {
    using namespace tavrin::testing;
    auto withOptions = [](std::uint8_t options, std::vector<std::uint8_t> file) {
        file.insert(file.begin(), options);
        return file;
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    seeds.push_back(withOptions(1, oplReferenceSong()));
    MidiTrackWriter simple;
    simple.program(0, 0, 3).noteOn(0, 0, 60, 100).bend(20, 0, 1000).controller(10, 0, 7, 30).noteOff(40, 0, 60)
        .endOfTrack(0);
    seeds.push_back(withOptions(0, midiFile(0, 96, {simple})));
    MidiTrackWriter drums;
    drums.tempo(0, 300000).noteOn(0, 9, 36, 127).raw(10, {38, 90}).controller(0, 9, 121, 0).bendRange(0, 2, 24)
        .raw(5, {0xF0, 0x02, 0x01, 0xF7}).noteOn(5, 2, 40, 1).controller(0, 2, 64, 127).noteOff(10, 2, 40)
        .controller(5, 2, 123, 0).endOfTrack(10);
    MidiTrackWriter other;
    other.tempo(7, 1000000).noteOn(0, 1, 72, 64).endOfTrack(30);
    seeds.push_back(withOptions(6, midiFile(1, 48, {drums, other})));
    return seeds;
}

}  // namespace tavrin::fuzzseeds
