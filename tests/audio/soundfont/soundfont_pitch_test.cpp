// Pitch of SoundFont voices: root keys, tunings, bends, measured by FFT.
#include "soundfont_test_support.h"

namespace tavrin {
namespace {

using namespace sftest;
using testing::TestSoundFont;

struct PitchCase {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::int16_t>> generators;
    std::int8_t correction;
    int key;
    int bendRange;  // semitones by RPN 0; 2 is the default
    int wheel;
    double expectedNote;
};

// The wheel's swing: 12700 cents of amount times the range in 128ths, times
// the wheel's bipolar value (-1 at 0, 0 at 8192, 16383/8192 - 1 at the top).
double bend(int range, int wheel) { return range * 127.0 / 128.0 * (wheel / 8192.0 - 1.0); }

TEST(SoundFontPitch, VoicesPlayTheirPitchWithinThreeCents) {
    const PitchCase cases[] = {
        {"root key", {}, 0, 69, 2, 8192, 69},
        {"an octave up", {}, 0, 81, 2, 8192, 81},
        {"a fifth down", {}, 0, 62, 2, 8192, 62},
        {"coarse tune", {{sf2::coarseTune, 3}}, 0, 69, 2, 8192, 72},
        {"fine tune", {{sf2::fineTune, -40}}, 0, 69, 2, 8192, 68.6},
        {"sample correction", {}, 25, 69, 2, 8192, 69.25},
        // The correction moves the root key, so the scale tuning scales it.
        {"sample correction at scale tuning 50", {{sf2::scaleTuning, 50}}, 24, 81, 2, 8192, 75.12},
        {"sample correction at scale tuning 10", {{sf2::scaleTuning, 10}}, -30, 69, 2, 8192, 68.97},
        {"scale tuning 50", {{sf2::scaleTuning, 50}}, 0, 81, 2, 8192, 75},
        {"scale tuning 0", {{sf2::scaleTuning, 0}}, 0, 40, 2, 8192, 69},
        {"root key override", {{sf2::overridingRootKey, 57}}, 0, 69, 2, 8192, 81},
        {"fixed key", {{sf2::keynum, 60}}, 0, 69, 2, 8192, 60},
        {"bend up", {}, 0, 69, 2, 16383, 69 + bend(2, 16383)},
        {"bend down", {}, 0, 69, 2, 0, 69 + bend(2, 0)},
        {"bend half up", {}, 0, 69, 2, 12288, 69 + bend(2, 12288)},
        {"bend range 12, up", {}, 0, 60, 12, 16383, 60 + bend(12, 16383)},
        {"bend range 12, a quarter down", {}, 0, 60, 12, 6144, 60 + bend(12, 6144)},
    };
    for (const PitchCase& c : cases) {
        testing::Sf2Sample sample = sine440();
        sample.pitchCorrection = c.correction;
        TestSoundFont testFont = testing::singleZoneFont(sample, c.generators);
        testFont.instruments[0].zones[0].generators.push_back({sf2::sampleModes, 1});
        SoundFont font = load(testFont);
        if (c.bendRange != 2) {
            font.channelMidiControl(0, 101, 0);
            font.channelMidiControl(0, 100, 0);
            font.channelMidiControl(0, 6, c.bendRange);
        }
        font.channelSetPitchWheel(0, c.wheel);
        font.channelNoteOn(0, c.key, 1.0f);
        render(font, 2000);
        const auto out = left(render(font, 16384));
        const double hz = testing::peakFrequency(out, rate);
        EXPECT_NEAR(cents(hz, noteHz(c.expectedNote)), 0.0, 3.0) << c.what << ": " << hz << " Hz";
    }
}

TEST(SoundFontPitch, WheelMovesASoundingNote) {
    TestSoundFont testFont = testing::singleZoneFont(sine440(), {{sf2::sampleModes, 1}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 69, 1.0f);
    render(font, 2000);
    EXPECT_NEAR(cents(testing::peakFrequency(left(render(font, 8192)), rate), 440), 0, 3);
    font.channelSetPitchWheel(0, 0);
    render(font, 128);
    EXPECT_NEAR(cents(testing::peakFrequency(left(render(font, 8192)), rate), noteHz(69 + bend(2, 0))), 0, 3);
    // Reset all controllers centres the wheel; the bend range stays.
    font.channelMidiControl(0, 121, 0);
    render(font, 128);
    EXPECT_NEAR(cents(testing::peakFrequency(left(render(font, 8192)), rate), 440), 0, 3);
}

TEST(SoundFontPitch, OutputRateOtherThanTheSamplesKeepsThePitch) {
    TestSoundFont testFont = testing::singleZoneFont(sine440(), {{sf2::sampleModes, 1}});
    for (int outputRate : {22050, 48000}) {
        SoundFont font = load(testFont);
        font.setOutput(SoundFont::OutputMode::stereoInterleaved, outputRate, 0);
        font.channelNoteOn(0, 69, 1.0f);
        render(font, 1000);
        const double hz = testing::peakFrequency(left(render(font, 8192)), outputRate);
        EXPECT_NEAR(cents(hz, 440), 0, 3) << outputRate;
    }
}

TEST(SoundFontPitch, ModulationEnvelopeAttackIsConvex) {
    // An octave of modulation envelope rising over 2 s: halfway through the
    // attack it has come 1 + 40/96 log10(1/2) of the way (0.875 of an
    // octave), a tenth of the way through 0.58; a linear rise would give 0.5
    // and 0.1.
    TestSoundFont testFont = testing::singleZoneFont(
        sine440(), {{sf2::sampleModes, 1}, {sf2::modEnvToPitch, 1200}, {sf2::attackModEnv, timecents(2.0)}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 69, 1.0f);
    struct Point {
        double seconds, octaves;
    };
    int at = 0;
    for (const Point& p : {Point{0.2, 1 + 40.0 / 96 * std::log10(0.1)}, Point{1.0, 1 + 40.0 / 96 * std::log10(0.5)}}) {
        // A short window centred on the time.
        const int from = static_cast<int>(p.seconds * rate) - 1024;
        render(font, from - at);
        const double hz = testing::peakFrequency(left(render(font, 2048)), rate);
        at = from + 2048;
        EXPECT_NEAR(std::log2(hz / 440), p.octaves, 0.01) << p.seconds << " s: " << hz << " Hz";
    }
}

}  // namespace
}  // namespace tavrin
