#include "audio/opl/opl_tables.h"

#include <algorithm>
#include <array>

namespace tavrin::opl {

namespace {

// 2^x for 0 <= x < 1 by its power series, evaluated by the compiler: the
// table below is a constant of the program, the same in every build.
constexpr double exp2Fraction(double x) {
    const double y = x * 0.69314718055994530942;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 30; ++n) {
        term *= y / n;
        sum += term;
    }
    return sum;
}

// F-number at block 0 of the 768 pitches of the lowest octave (notes 0-11),
// in 16.16 fixed point: f × 2^20 / 49716 with f = 8.1758 Hz × 2^(step/768).
constexpr std::array<std::uint32_t, pitchStepsPerOctave> fnumTable = [] {
    std::array<std::uint32_t, pitchStepsPerOctave> table{};
    constexpr double note0 = 8.1757989156437073;  // 440 Hz × 2^(-69/12)
    for (int step = 0; step < pitchStepsPerOctave; ++step) {
        const double fnum = note0 * exp2Fraction(static_cast<double>(step) / pitchStepsPerOctave) * 1048576.0 /
                            chipRate;
        table[static_cast<std::size_t>(step)] = static_cast<std::uint32_t>(fnum * 65536.0 + 0.5);
    }
    return table;
}();

// 4000 × log10(127 / x) rounded, x = 1..127.
constexpr std::array<std::uint16_t, 128> hundredthsDbTable = {
    65535, 8415, 7211, 6507, 6007, 5619, 5303, 5035, 4803, 4598, 4415, 4250, 4098, 3959, 3831, 3711,
    3599,  3493, 3394, 3300, 3211, 3126, 3046, 2968, 2894, 2823, 2755, 2690, 2627, 2566, 2507, 2450,
    2395,  2341, 2289, 2239, 2190, 2142, 2096, 2051, 2007, 1964, 1922, 1881, 1841, 1802, 1764, 1727,
    1690,  1654, 1619, 1585, 1551, 1518, 1486, 1454, 1422, 1392, 1362, 1332, 1303, 1274, 1246, 1218,
    1190,  1164, 1137, 1111, 1085, 1060, 1035, 1010, 986,  962,  938,  915,  892,  869,  847,  825,
    803,   781,  760,  739,  718,  698,  677,  657,  637,  618,  598,  579,  560,  541,  523,  504,
    486,   468,  450,  433,  415,  398,  381,  364,  347,  330,  314,  298,  282,  266,  250,  234,
    218,   203,  188,  172,  157,  142,  128,  113,  98,   84,   70,   56,   42,   28,   14,   0,
};

}  // namespace

FrequencyRegisters frequencyRegisters(int pitch) {
    pitch = std::max(pitch, 0);
    const int octave = pitch / pitchStepsPerOctave;
    const std::uint64_t value = std::uint64_t{fnumTable[static_cast<std::size_t>(pitch % pitchStepsPerOctave)]}
                                << std::min(octave, 40);
    // The lowest block whose rounded F-number stays below 1024.
    for (std::uint8_t block = 0; block < 8; ++block) {
        const std::uint64_t fnum = ((value >> block) + 32768) >> 16;
        if (fnum < 1024) return {static_cast<std::uint16_t>(fnum), block};
    }
    return {1023, 7};
}

double frequencyOf(FrequencyRegisters registers) {
    return registers.fnum * chipRate / static_cast<double>(1u << (20 - registers.block));
}

std::uint16_t attenuationHundredthsDb(int value) { return hundredthsDbTable[static_cast<std::size_t>(std::clamp(value, 0, 127))]; }

int attenuationSteps(int velocity, int volume, int expression) {
    const int total = attenuationHundredthsDb(velocity) + attenuationHundredthsDb(volume) + attenuationHundredthsDb(expression);
    // 0.75 dB a step: 75 hundredths, rounded to the nearest.
    return (total + 37) / 75;
}

}  // namespace tavrin::opl
