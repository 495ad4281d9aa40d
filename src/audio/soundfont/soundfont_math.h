#pragma once
// Powers of two and of ten for the voices' per-block conversions (cents to
// a pitch ratio, centibels and envelope levels to amplitudes). The C
// library's exp2 and pow cost little on Linux, but MinGW's go through the x87
// unit's long-double routines and took about a third of the SoundFont
// render time of the Windows build; these are a short polynomial instead,
// within a few units in the last place of the library's results.

#include <bit>
#include <cmath>
#include <cstdint>

namespace tavrin::sf2 {

// 2^x. Exact at whole x; NaN stays NaN.
inline double exp2Fast(double x) {
    // Beyond this the result is 0 or infinite (or subnormal): the library's.
    if (!(x > -1020.0 && x < 1020.0)) return std::exp2(x);
    // Rounded to the nearest whole number without a library call (x + 1024.5
    // is positive, so the conversion's truncation is its floor).
    const double whole = static_cast<double>(static_cast<std::int64_t>(x + 1024.5)) - 1024.0;
    // 2^f = e^(f ln 2) with |f ln 2| ≤ 0.347: the Taylor series to the
    // 13th power leaves less than 1e-17.
    const double y = (x - whole) * 0.69314718055994530942;
    double sum = 1.0 / 6227020800.0;  // 1/13!
    constexpr double inverseFactorials[] = {1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                            1.0 / 362880.0,    1.0 / 40320.0,    1.0 / 5040.0,
                                            1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,
                                            1.0 / 6.0,         1.0 / 2.0,        1.0,
                                            1.0};
    for (const double c : inverseFactorials) sum = sum * y + c;
    const auto exponent = static_cast<std::int64_t>(whole) + 1023;
    return sum * std::bit_cast<double>(static_cast<std::uint64_t>(exponent) << 52);
}

// 10^x.
inline double exp10Fast(double x) { return exp2Fast(x * 3.32192809488736234787); }

}  // namespace tavrin::sf2
