// The voices' own powers of two and ten against the C library's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/soundfont/soundfont_math.h"

namespace tavrin {
namespace {

using sf2::exp10Fast;
using sf2::exp2Fast;

// Within `ulps` units in the last place of the library's value.
void expectClose(double got, double want, double ulps, double at) {
    EXPECT_LE(std::fabs(got - want), ulps * std::numeric_limits<double>::epsilon() * std::fabs(want)) << "at " << at;
}

TEST(SoundFontMath, PowersOfTwoAgreeWithTheLibraryOverTheVoicesRange) {
    // Cents over 1200 reach ±12 for a pitch, timecents ±10 for a time; the
    // steps are not multiples of anything the polynomial's halves favour.
    for (double x = -40.0; x <= 40.0; x += 0.0137) expectClose(exp2Fast(x), std::exp2(x), 4, x);
    // Either side of the halves, where the rounding of x changes side.
    for (const double x : {-0.5, 0.5, 1.5, -1.5, 0.4999999999, 0.5000000001, -11.5, 11.5}) {
        expectClose(exp2Fast(x), std::exp2(x), 4, x);
    }
}

TEST(SoundFontMath, WholePowersOfTwoAreExact) {
    for (int n = -1019; n <= 1019; n += 7) EXPECT_EQ(exp2Fast(n), std::ldexp(1.0, n)) << n;
    EXPECT_EQ(exp2Fast(0.0), 1.0);
}

TEST(SoundFontMath, OutsideTheRangeItIsTheLibrarysValue) {
    EXPECT_EQ(exp2Fast(-1100.0), std::exp2(-1100.0));
    EXPECT_EQ(exp2Fast(2000.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(exp2Fast(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_TRUE(std::isnan(exp2Fast(std::numeric_limits<double>::quiet_NaN())));
}

TEST(SoundFontMath, PowersOfTenAgreeWithTheLibrary) {
    // Centibels to amplitude (0 to -7.2) and the envelope's 96 dB (to -4.8).
    for (double x = -8.0; x <= 1.0; x += 0.0071) expectClose(exp10Fast(x), std::pow(10.0, x), 16, x);
    EXPECT_NEAR(exp10Fast(-1.0), 0.1, 1e-16);
    EXPECT_NEAR(exp10Fast(2.0), 100.0, 1e-13);
}

}  // namespace
}  // namespace tavrin
