#include "support/xmi_writer.h"

#include <algorithm>

namespace tavrin::testing {
namespace {

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace

XmiEventWriter& XmiEventWriter::delay(std::uint32_t ticks) {
    while (ticks > 0) {
        const std::uint32_t step = std::min<std::uint32_t>(ticks, 127);
        bytes_.push_back(static_cast<std::uint8_t>(step));
        ticks -= step;
    }
    return *this;
}

XmiEventWriter& XmiEventWriter::noteOn(int channel, int key, int velocity, std::uint32_t durationTicks) {
    bytes_.insert(bytes_.end(), {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                                 static_cast<std::uint8_t>(velocity)});
    putVarLen(bytes_, durationTicks);
    return *this;
}

XmiEventWriter& XmiEventWriter::program(int channel, int number) {
    bytes_.insert(bytes_.end(), {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(number)});
    return *this;
}

XmiEventWriter& XmiEventWriter::controller(int channel, int number, int value) {
    bytes_.insert(bytes_.end(), {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
                                 static_cast<std::uint8_t>(value)});
    return *this;
}

XmiEventWriter& XmiEventWriter::tempo(std::uint32_t microseconds) {
    bytes_.insert(bytes_.end(), {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
                                 static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds)});
    return *this;
}

XmiEventWriter& XmiEventWriter::endOfTrack() {
    bytes_.insert(bytes_.end(), {0xFF, 0x2F, 0x00});
    return *this;
}

XmiEventWriter& XmiEventWriter::raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

std::vector<std::uint8_t> xmiEntry(const std::vector<std::uint8_t>& events, int branches) {
    std::vector<std::uint8_t> out;
    const char head[] = "FORMxxxxXDIRINFOxxxx\x01\x00" "CATxxxxxXMIDFORMxxxxXMIDTIMB";
    out.insert(out.end(), head, head + sizeof head - 1);
    out.resize(50, 0);  // anything up to the TIMB length is skipped
    putBe32(out, 4);
    out.insert(out.end(), {0x00, 0x01, 0x02, 0x03});
    if (branches >= 0) {
        out.insert(out.end(), {'R', 'B', 'R', 'N'});
        putBe32(out, static_cast<std::uint32_t>(2 + branches * 6));
        out.push_back(static_cast<std::uint8_t>(branches));
        out.push_back(static_cast<std::uint8_t>(branches >> 8));
        for (int i = 0; i < branches * 6; ++i) out.push_back(0xAA);
    }
    out.insert(out.end(), {'E', 'V', 'N', 'T'});
    putBe32(out, static_cast<std::uint32_t>(events.size()));
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

std::vector<std::uint8_t> fourNoteXmiEvents() {
    XmiEventWriter song;
    song.program(0, 73);
    const int keys[] = {69, 72, 76, 81};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) song.delay(30);
        song.noteOn(0, keys[i], 100, 24);
    }
    song.delay(30).endOfTrack();
    return song.bytes();
}

std::vector<std::uint8_t> heldChordXmiEvents(std::uint32_t ticks, bool loop) {
    XmiEventWriter song;
    if (loop) song.controller(0, 116, 0);
    song.program(0, 73).program(1, 48).noteOn(0, 69, 100, ticks).noteOn(1, 72, 100, ticks).delay(ticks);
    if (loop) song.controller(0, 117, 127);
    song.endOfTrack();
    return song.bytes();
}

}  // namespace tavrin::testing
