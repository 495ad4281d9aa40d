#include "support/opl_test_bank.h"

#include "support/midi_writer.h"

namespace tavrin::testing {

GenmidiVoice sineVoice() {
    GenmidiVoice voice;
    voice.modulator = GenmidiOperator{0x01, 0xF0, 0x00, 0x00, 0x00, 0x3F};
    voice.feedback = 0x00;
    voice.carrier = GenmidiOperator{0x21, 0xF0, 0x04, 0x00, 0x00, 0x00};
    voice.noteOffset = 0;
    return voice;
}

std::shared_ptr<GenmidiBank> sineBank(std::uint8_t carrierLevel) {
    auto bank = std::make_shared<GenmidiBank>();
    for (GenmidiInstrument& instrument : bank->instruments) {
        instrument.voices[0] = sineVoice();
        instrument.voices[0].carrier.level = carrierLevel;
        instrument.voices[1] = sineVoice();
    }
    return bank;
}

std::vector<std::uint8_t> oplReferenceSong() {
    MidiTrackWriter conductor;
    conductor.tempo(0, 500000).tempo(480, 400000).tempo(480, 600000).endOfTrack(960);
    MidiTrackWriter music;
    music.program(0, 0, 0)
        .program(0, 1, 33)
        .program(0, 2, 48)
        .program(0, 3, 4)  // double voice
        .controller(0, 1, 10, 20)
        .controller(0, 2, 10, 110)
        .controller(0, 0, 7, 110)
        .noteOn(0, 0, 60, 110)
        .noteOn(0, 1, 36, 100)
        .noteOn(0, 9, 36, 120)
        .noteOn(120, 9, 42, 90)
        .noteOn(120, 2, 67, 80)
        .noteOn(0, 3, 72, 100)
        .bendRange(0, 2, 12)
        .bend(120, 2, 12000)
        .noteOff(120, 0, 60)
        .controller(0, 0, 64, 127)
        .noteOn(0, 0, 64, 90)
        .noteOff(240, 0, 64)
        .noteOn(0, 9, 38, 127)
        .controller(240, 0, 64, 0)
        .noteOff(0, 1, 36)
        .controller(0, 2, 11, 60)
        .noteOn(240, 4, 48, 127)
        .noteOff(480, 2, 67)
        .noteOff(0, 3, 72)
        .noteOff(240, 4, 48)
        .endOfTrack(240);
    return midiFile(1, 480, {conductor, music});
}

}  // namespace tavrin::testing
