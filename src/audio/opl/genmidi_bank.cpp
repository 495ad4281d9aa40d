#include "audio/opl/genmidi_bank.h"

#include <cstring>
#include <stdexcept>

namespace tavrin {

namespace {

constexpr std::size_t instrumentBytes = 36;
constexpr std::size_t nameBytes = 32;
constexpr char signature[] = "#OPL_II#";

GenmidiOperator readOperator(const std::uint8_t* p) {
    return GenmidiOperator{p[0], p[1], p[2], p[3], p[4], p[5]};
}

GenmidiVoice readVoice(const std::uint8_t* p) {
    GenmidiVoice voice;
    voice.modulator = readOperator(p);
    voice.feedback = p[6];
    voice.carrier = readOperator(p + 7);
    voice.noteOffset = static_cast<std::int16_t>(p[14] | (p[15] << 8));
    return voice;
}

}  // namespace

Result<GenmidiBank> parseGenmidiBank(std::span<const std::uint8_t> lump) {
    if (lump.size() < 8 || std::memcmp(lump.data(), signature, 8) != 0) {
        return makeError("GENMIDI bank has no #OPL_II# signature");
    }
    if (lump.size() < GenmidiBank::lumpSize) {
        return makeError("GENMIDI bank is truncated: " + std::to_string(lump.size()) + " of " +
                         std::to_string(GenmidiBank::lumpSize) + " bytes");
    }
    GenmidiBank bank;
    bank.noteShift = 12;
    const std::uint8_t* names = lump.data() + 8 + GenmidiBank::instrumentCount * instrumentBytes;
    for (int i = 0; i < GenmidiBank::instrumentCount; ++i) {
        const std::uint8_t* p = lump.data() + 8 + static_cast<std::size_t>(i) * instrumentBytes;
        GenmidiInstrument& instrument = bank.instruments[static_cast<std::size_t>(i)];
        instrument.flags = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        instrument.fineTuning = p[2];
        instrument.fixedNote = p[3];
        instrument.voices[0] = readVoice(p + 4);
        instrument.voices[1] = readVoice(p + 20);
        const char* name = reinterpret_cast<const char*>(names + static_cast<std::size_t>(i) * nameBytes);
        instrument.name.assign(name, strnlen(name, nameBytes));
    }
    return bank;
}

const GenmidiBank& embeddedGenmidiBank() {
    static const GenmidiBank bank = [] {
        auto parsed = parseGenmidiBank(embeddedGenmidiLump());
        // The build checks the lump it embeds; a failure here is a broken build.
        if (!parsed) throw std::logic_error("embedded " + parsed.error());
        return std::move(parsed).value();
    }();
    return bank;
}

}  // namespace tavrin
