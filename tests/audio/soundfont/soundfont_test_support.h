#pragma once
// Shared helpers of the SoundFont synthesizer's tests.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/soundfont/soundfont.h"
#include "support/soundfont_writer.h"
#include "support/spectrum.h"

namespace tavrin::sftest {

constexpr int rate = 44100;

inline SoundFont load(const testing::TestSoundFont& testFont) {
    auto font = SoundFont::loadMemory(testing::writeSoundFont(testFont));
    EXPECT_TRUE(font.ok()) << font.error();
    SoundFont result = std::move(font).value();
    result.setOutput(SoundFont::OutputMode::stereoInterleaved, rate, 0);
    result.channelSetPresetNumber(0, 0, false);
    return result;
}

inline std::vector<float> render(SoundFont& font, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    font.renderFloat(out.data(), frames, false);
    return out;
}

inline std::vector<float> left(const std::vector<float>& stereo) { return testing::channelOf(stereo, 0); }

inline double cents(double measured, double expected) { return 1200 * std::log2(measured / expected); }

inline double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A 440 Hz sine sample at root key 69: 100 points a cycle at 44,000 Hz.
inline testing::Sf2Sample sine440() {
    testing::Sf2Sample sample = testing::sineSample(100, 20);
    sample.sampleRate = 44000;
    sample.originalPitch = 69;
    return sample;
}

// The equal-power pan's gain of each side at the centre.
inline double centreGain() { return 0.70710678118654752; }

// Timecents of a time in seconds.
inline std::int16_t timecents(double seconds) { return static_cast<std::int16_t>(std::lround(1200 * std::log2(seconds))); }

}  // namespace tavrin::sftest
