#include <gtest/gtest.h>

#include <cmath>

#include "audio/opl/opl_tables.h"

namespace tavrin::opl {
namespace {

double pitchHz(int pitch) { return 440.0 * std::pow(2.0, (pitch / 64.0 - 69.0) / 12.0); }

TEST(OplFrequencyTable, RegistersPlayThePitchToHalfAnFNumberStep) {
    // Every 1/64 semitone from note 12 (16 Hz) to note 114 (5.9 kHz): the
    // F-number is the nearest one, so the error is at most half a step of it:
    // 0.1 % from note 20 (F-number 512 in block 0) up, 0.15 % below.
    for (int pitch = 12 * 64; pitch <= 114 * 64; ++pitch) {
        const FrequencyRegisters r = frequencyRegisters(pitch);
        ASSERT_LT(r.fnum, 1024) << pitch;
        ASSERT_LE(r.block, 7) << pitch;
        const double error = frequencyOf(r) / pitchHz(pitch) - 1;
        // (plus the table's own rounding to 1/65536 of a step)
        ASSERT_LE(std::fabs(error), 0.5 / r.fnum + 2e-6)
            << "pitch " << pitch << " fnum " << r.fnum << " block " << int(r.block);
        if (pitch >= 20 * 64) {
            ASSERT_LT(std::fabs(error), 0.001) << pitch;
        }
        if (r.block > 0) {
            ASSERT_GE(r.fnum, 512) << "a lower block would hold more bits at " << pitch;
        }
    }
}

TEST(OplFrequencyTable, KnownNotesAndTheEnds) {
    struct Case {
        int pitch;
        std::uint16_t fnum;
        std::uint8_t block;
    };
    // A4: 440 × 2^(20-4) / 49716 = 580.0; middle C: 261.63 × 2^16 / 49716 = 344.9 → block 3, 689.7.
    const Case cases[] = {
        {69 * 64, 580, 4}, {60 * 64, 690, 3}, {0, 172, 0}, {-500, 172, 0}, {200 * 64, 1023, 7},
    };
    for (const Case& c : cases) {
        const FrequencyRegisters r = frequencyRegisters(c.pitch);
        EXPECT_EQ(r.fnum, c.fnum) << c.pitch;
        EXPECT_EQ(r.block, c.block) << c.pitch;
    }
}

TEST(OplVolumeTable, FollowsFortyLogTenOfTheValue) {
    EXPECT_EQ(attenuationHundredthsDb(127), 0);
    EXPECT_EQ(attenuationHundredthsDb(0), 65535);
    for (int x = 1; x <= 127; ++x) {
        EXPECT_NEAR(attenuationHundredthsDb(x) / 100.0, 40 * std::log10(127.0 / x), 0.005) << x;
    }
    // Out-of-range values clamp.
    EXPECT_EQ(attenuationHundredthsDb(-3), 65535);
    EXPECT_EQ(attenuationHundredthsDb(300), 0);
}

TEST(OplVolumeTable, StepsAreTheSumRoundedToThreeQuartersOfADecibel) {
    struct Case {
        int velocity, volume, expression, steps;
    };
    const Case cases[] = {
        {127, 127, 127, 0},
        {100, 127, 127, 6},   // 4.15 dB
        {100, 100, 127, 11},  // 8.31 dB
        {64, 127, 127, 16},   // 11.91 dB
        {1, 127, 127, 112},   // 84.15 dB: beyond level 63, clamped by the player
    };
    for (const Case& c : cases) {
        const double db = 40 * std::log10(127.0 / c.velocity) + 40 * std::log10(127.0 / c.volume) +
                          40 * std::log10(127.0 / c.expression);
        EXPECT_EQ(attenuationSteps(c.velocity, c.volume, c.expression), c.steps) << db;
        EXPECT_NEAR(c.steps * 0.75, db, 0.375 + 0.01);
    }
}

}  // namespace
}  // namespace tavrin::opl
