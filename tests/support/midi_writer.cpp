#include "support/midi_writer.h"

namespace tavrin::testing {

void writeVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 5);
    while (count > 0) {
        --count;
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
    }
}

MidiTrackWriter& MidiTrackWriter::raw(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
    writeVarLen(bytes_, delta);
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

MidiTrackWriter& MidiTrackWriter::noteOn(std::uint32_t delta, int channel, int key, int velocity) {
    return raw(delta, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                       static_cast<std::uint8_t>(velocity)});
}

MidiTrackWriter& MidiTrackWriter::noteOff(std::uint32_t delta, int channel, int key) {
    return raw(delta, {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0x40});
}

MidiTrackWriter& MidiTrackWriter::controller(std::uint32_t delta, int channel, int number, int value) {
    return raw(delta, {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
                       static_cast<std::uint8_t>(value)});
}

MidiTrackWriter& MidiTrackWriter::program(std::uint32_t delta, int channel, int program) {
    return raw(delta, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program)});
}

MidiTrackWriter& MidiTrackWriter::bend(std::uint32_t delta, int channel, int value) {
    return raw(delta, {static_cast<std::uint8_t>(0xE0 | channel), static_cast<std::uint8_t>(value & 0x7F),
                       static_cast<std::uint8_t>((value >> 7) & 0x7F)});
}

MidiTrackWriter& MidiTrackWriter::tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
    return raw(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                       static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                       static_cast<std::uint8_t>(microsecondsPerQuarter)});
}

MidiTrackWriter& MidiTrackWriter::endOfTrack(std::uint32_t delta) { return raw(delta, {0xFF, 0x2F, 0x00}); }

MidiTrackWriter& MidiTrackWriter::bendRange(std::uint32_t delta, int channel, int semitones, int cents) {
    controller(delta, channel, 101, 0);
    controller(0, channel, 100, 0);
    controller(0, channel, 6, semitones);
    return controller(0, channel, 38, cents);
}

std::vector<std::uint8_t> midiFile(std::uint16_t format, std::uint16_t division,
                                   const std::vector<MidiTrackWriter>& tracks) {
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    put16(format);
    put16(static_cast<std::uint32_t>(tracks.size()));
    put16(division);
    for (const MidiTrackWriter& track : tracks) {
        const auto& bytes = track.bytes();
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        const auto size = static_cast<std::uint32_t>(bytes.size());
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(size >> s));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace tavrin::testing
