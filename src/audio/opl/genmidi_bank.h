#pragma once
// The GENMIDI instrument bank of the OPL player: the "#OPL_II#" lump laid out
// as 175 instruments of 36 bytes followed by 175 names of 32 bytes (11,908
// bytes). Instruments 0-127 are the General MIDI programs, 128-174 the
// percussion keys 35-81 of MIDI channel 10.
//
// One instrument: flags (16 bits: 0x0001 fixed pitch, 0x0004 double voice),
// the second voice's fine tuning (128 = none, 64 steps a semitone), the fixed
// note, then two voices. One voice: the modulator's and the carrier's register
// bytes (0x20, 0x60, 0x80, 0xE0, key scale and output level of 0x40), the
// feedback/connection byte of 0xC0 between them, one unused byte and a signed
// note offset in semitones (16 bits).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"

namespace tavrin {

struct GenmidiOperator {
    std::uint8_t tremolo = 0;   // register 0x20: AM, vibrato, sustain, KSR, multiple
    std::uint8_t attack = 0;    // register 0x60: attack and decay rates
    std::uint8_t sustain = 0;   // register 0x80: sustain level and release rate
    std::uint8_t waveform = 0;  // register 0xE0
    std::uint8_t scale = 0;     // key scale level: the top two bits of register 0x40
    std::uint8_t level = 0;     // output level: the low six bits of register 0x40
};

struct GenmidiVoice {
    GenmidiOperator modulator;
    std::uint8_t feedback = 0;  // register 0xC0: feedback and connection (bit 0: additive)
    GenmidiOperator carrier;
    std::int16_t noteOffset = 0;
};

struct GenmidiInstrument {
    static constexpr std::uint16_t fixedPitch = 0x0001;
    static constexpr std::uint16_t doubleVoice = 0x0004;

    std::uint16_t flags = 0;
    std::uint8_t fineTuning = 128;
    std::uint8_t fixedNote = 0;
    std::array<GenmidiVoice, 2> voices{};
    std::string name;

    bool isFixedPitch() const { return (flags & fixedPitch) != 0; }
    bool isDoubleVoice() const { return (flags & doubleVoice) != 0; }
};

struct GenmidiBank {
    static constexpr int instrumentCount = 175;
    static constexpr int firstPercussion = 128;  // instrument of percussion key 35
    static constexpr int lowestPercussionKey = 35;
    static constexpr int highestPercussionKey = 81;
    static constexpr std::size_t lumpSize = 8 + 175 * 36 + 175 * 32;

    // Semitones added to every note (key and offset, or fixed note) before it
    // is turned into a frequency. A GENMIDI lump numbers its notes an octave
    // above MIDI's (its note 0 sounds as MIDI's 12): that is why nearly every
    // melodic instrument carries an offset of -12, or a carrier at half the
    // frequency; so a parsed lump gets 12. Banks made in code count in MIDI's
    // numbering and keep 0.
    int noteShift = 0;

    std::array<GenmidiInstrument, instrumentCount> instruments{};
};

// Reads a GENMIDI lump (its note shift 12); the error names what is wrong with it.
Result<GenmidiBank> parseGenmidiBank(std::span<const std::uint8_t> lump);

// The bank built into the program (Freedoom's GENMIDI, embedded at build time).
const GenmidiBank& embeddedGenmidiBank();

// The embedded lump's bytes, as the build took them from the package.
std::span<const std::uint8_t> embeddedGenmidiLump();

}  // namespace tavrin
