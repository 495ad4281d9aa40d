#pragma once
// Constant tables of the OPL player, so the native and the Windows build
// compute the same register values without calling the maths library.

#include <cstdint>

namespace tavrin::opl {

// Pitches are counted in 1/64 semitone from MIDI note 0 (8.1758 Hz).
constexpr int pitchStepsPerSemitone = 64;
constexpr int pitchStepsPerOctave = 12 * pitchStepsPerSemitone;

// The chip's own sample rate: 14.31818 MHz / 288.
constexpr double chipRate = 49716.0;

struct FrequencyRegisters {
    std::uint16_t fnum = 0;  // 10 bits
    std::uint8_t block = 0;  // 3 bits
};

// F-number and block of a pitch (1/64 semitone steps from note 0): the
// lowest block whose F-number fits 10 bits, so the F-number keeps 9-10
// significant bits (0.1-0.2 %). Pitches above the top of block 7 give
// F-number 1023 there; negative pitches count as 0.
FrequencyRegisters frequencyRegisters(int pitch);

// The frequency in Hz that the chip plays for those registers.
double frequencyOf(FrequencyRegisters registers);

// Attenuation in hundredths of a dB for a MIDI value 0-127 (velocity, volume
// or expression): 40 log10(127 / x), the General MIDI square law; x = 0 gives
// 65535 (silent).
std::uint16_t attenuationHundredthsDb(int value);

// The same attenuation in the chip's output-level steps of 0.75 dB, for three
// values at once (velocity, volume, expression), rounded to the nearest step.
int attenuationSteps(int velocity, int volume, int expression);

}  // namespace tavrin::opl
