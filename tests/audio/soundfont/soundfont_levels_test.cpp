// Levels and tone of SoundFont voices: velocity, volume and expression,
// initial attenuation, modulators, and the low-pass filter.
#include "soundfont_test_support.h"

namespace tavrin {
namespace {

using namespace sftest;
using testing::TestSoundFont;

// Level in dB of the held part of a note, relative to the same note at
// velocity 127 with nothing else set.
class LevelRig {
public:
    explicit LevelRig(TestSoundFont testFont) : spec_(std::move(testFont)) { reference_ = level([](SoundFont&) {}, 1.0f); }
    template <class Setup>
    double relative(Setup setup, float velocity = 1.0f) {
        return testing::decibels(level(setup, velocity) / reference_);
    }

private:
    template <class Setup>
    double level(Setup setup, float velocity) {
        SoundFont font = load(spec_);
        setup(font);
        font.channelNoteOn(0, 69, velocity);
        render(font, 2000);
        return testing::rms(left(render(font, 8000)));
    }
    TestSoundFont spec_;
    double reference_ = 0;
};

TestSoundFont sineFont(std::vector<std::pair<std::uint16_t, std::int16_t>> generators = {},
                 std::vector<sf2::Modulator> modulators = {}) {
    generators.push_back({sf2::sampleModes, 1});
    TestSoundFont testFont = testing::singleZoneFont(sine440(), generators);
    testFont.instruments[0].zones[0].modulators = std::move(modulators);
    return testFont;
}

TEST(SoundFontLevels, VelocityVolumeAndExpressionFollowTheSquareLaw) {
    LevelRig rig(sineFont());
    struct Case {
        int velocity, volume, expression;
    };
    const Case cases[] = {{100, 127, 127}, {64, 127, 127}, {1, 127, 127}, {127, 100, 127},
                          {127, 64, 127}, {127, 127, 90}, {90, 100, 110}};
    for (const Case& c : cases) {
        const double expected = -40 * (std::log10(127.0 / c.velocity) + std::log10(127.0 / c.volume) +
                                       std::log10(127.0 / c.expression));
        const double measured = rig.relative(
            [&](SoundFont& f) {
                f.channelMidiControl(0, 7, c.volume);
                f.channelMidiControl(0, 11, c.expression);
            },
            c.velocity / 127.0f);
        EXPECT_NEAR(measured, expected, 0.1) << c.velocity << "/" << c.volume << "/" << c.expression;
    }
}

TEST(SoundFontLevels, ChannelVolumeAndGainsAreLinear) {
    LevelRig rig(sineFont());
    EXPECT_NEAR(rig.relative([](SoundFont& f) { f.channelSetVolume(0, 0.5f); }), testing::decibels(0.5), 0.01);
    EXPECT_NEAR(rig.relative([](SoundFont& f) { f.setVolume(0.25f); }), testing::decibels(0.25), 0.01);
    EXPECT_NEAR(rig.relative([](SoundFont& f) { f.setOutput(SoundFont::OutputMode::stereoInterleaved, rate, -6); }),
                -6.0, 0.01);
    EXPECT_LT(rig.relative([](SoundFont& f) { f.channelSetVolume(0, 0.0f); }), -200);
}

TEST(SoundFontLevels, InitialAttenuationCountsFourTenthsOfADecibelPerDecibel) {
    for (int centibels : {0, 100, 250, 600}) {
        SoundFont a = load(sineFont({{sf2::initialAttenuation, static_cast<std::int16_t>(centibels)}}));
        SoundFont b = load(sineFont());
        a.channelNoteOn(0, 69, 1.0f);
        b.channelNoteOn(0, 69, 1.0f);
        render(a, 2000);
        render(b, 2000);
        const double db = testing::decibels(testing::rms(left(render(a, 8000))) / testing::rms(left(render(b, 8000))));
        EXPECT_NEAR(db, -0.4 * centibels / 10.0, 0.01) << centibels;
    }
}

TEST(SoundFontLevels, FileModulatorsReplaceOrAddToTheDefaults) {
    struct Case {
        const char* what;
        std::vector<sf2::Modulator> modulators;
        float velocity;
        int wheel;  // controller 1 value
        double expected;
    };
    const Case cases[] = {
        {"velocity default: 64 is 11.9 dB down", {}, 64 / 127.0f, 0, -11.905},
        {"same identity replaces it: velocity has no effect", {{0x0502, sf2::initialAttenuation, 0, 0, 0}}, 64 / 127.0f, 0, 0.0},
        {"same identity, half the amount", {{0x0502, sf2::initialAttenuation, 480, 0, 0}}, 64 / 127.0f, 0, -11.905 / 2},
        // A 7-bit source counts in 128ths: 64 is exactly half, 127 is 127/128
        // (so the reference at velocity 127 keeps 1/128 of a linear velocity's 20 dB).
        {"another curve adds: linear velocity, 20 dB", {{0x0102, sf2::initialAttenuation, 200, 0, 0}}, 64 / 127.0f, 0,
         -11.905 - 20 * (127 - 64) / 128.0},
        {"controller 1 to attenuation, full", {{0x0081, sf2::initialAttenuation, 120, 0, 0}}, 1.0f, 127,
         -12.0 * 127 / 128},
        {"controller 1 at half", {{0x0081, sf2::initialAttenuation, 120, 0, 0}}, 1.0f, 64, -6.0},
        {"controller 1 by velocity as amount source",
         {{0x0081, sf2::initialAttenuation, 120, 0x0002, 0}}, 64 / 127.0f, 127, -11.905 - 12.0 * 127 / 128 / 2},
        {"switch source: controller 1 at 64 and up is on", {{0x0C81, sf2::initialAttenuation, 100, 0, 0}}, 1.0f, 64,
         -10.0},
        {"switch source: below 64 is off", {{0x0C81, sf2::initialAttenuation, 100, 0, 0}}, 1.0f, 63, 0.0},
        // At controller 0 the bipolar source is -1, whose absolute value
        // attenuates by 10 dB; at 64 it is 0: 10 dB louder than at 0.
        {"absolute value of a bipolar source", {{0x0281, sf2::initialAttenuation, 100, 0, 2}}, 1.0f, 64, +10.0},
    };
    for (const Case& c : cases) {
        LevelRig rig(sineFont({}, c.modulators));
        const double measured = rig.relative([&](SoundFont& f) { f.channelMidiControl(0, 1, c.wheel); }, c.velocity);
        EXPECT_NEAR(measured, c.expected, 0.1) << c.what;
    }
}

TEST(SoundFontLevels, PresetModulatorsAddToTheInstruments) {
    TestSoundFont testFont = sineFont({}, {{0x0081, sf2::initialAttenuation, 100, 0, 0}});
    testFont.presets[0].zones[0].modulators = {{0x0081, sf2::initialAttenuation, 50, 0, 0}};
    LevelRig rig(testFont);
    EXPECT_NEAR(rig.relative([](SoundFont& f) { f.channelMidiControl(0, 1, 127); }), -15.0 * 127 / 128, 0.1);
}

TEST(SoundFontTone, LowPassFilterCutsAboveItsCutoffAndResonatesAtIt) {
    auto levelOf = [](int period, std::vector<std::pair<std::uint16_t, std::int16_t>> generators) {
        testing::Sf2Sample sample = testing::sineSample(period, 40);
        sample.sampleRate = 44100;
        sample.originalPitch = 60;
        generators.push_back({sf2::sampleModes, 1});
        SoundFont font = load(testing::singleZoneFont(sample, generators));
        font.channelNoteOn(0, 60, 1.0f);
        render(font, 4000);
        return testing::rms(left(render(font, 16000)));
    };
    // 4,410 Hz (period 10) against a cutoff at 441 Hz: a 2-pole filter takes 40 dB.
    const std::int16_t cutoff441 = static_cast<std::int16_t>(std::lround(1200 * std::log2(441 / 8.175798915643707)));
    const double open = levelOf(10, {});
    EXPECT_NEAR(testing::decibels(levelOf(10, {{sf2::initialFilterFc, cutoff441}}) / open), -40, 1.5);
    // 441 Hz (period 100) well below a cutoff of 8 kHz: unchanged.
    EXPECT_NEAR(testing::decibels(levelOf(100, {{sf2::initialFilterFc, 12000}}) / levelOf(100, {})), 0, 0.1);
    // At the cutoff, a Q of 12 dB raises the level by 12 - 3 dB over the flat
    // response's -3 dB, and the voice is lowered by half of it: 6 dB in all.
    const double flat = levelOf(100, {{sf2::initialFilterFc, cutoff441}});
    const double resonant = levelOf(100, {{sf2::initialFilterFc, cutoff441}, {sf2::initialFilterQ, 120}});
    EXPECT_NEAR(testing::decibels(resonant / flat), 6.0, 0.5);
    // Below the cutoff the resonance leaves the response flat: only the
    // lowering by half the Q is heard.
    EXPECT_NEAR(testing::decibels(levelOf(100, {{sf2::initialFilterFc, 12000}, {sf2::initialFilterQ, 120}}) /
                                  levelOf(100, {{sf2::initialFilterFc, 12000}})),
                -6.0, 0.2);
    // Open (13,500 cents, Q 0): the output is the sample itself (no
    // interpolation at this pitch); just below, the filter is at work.
    auto framesOf = [](std::int16_t fc) {
        testing::Sf2Sample sample = testing::sineSample(10, 40);
        sample.originalPitch = 60;
        SoundFont font = load(testing::singleZoneFont(sample, {{sf2::sampleModes, 1}, {sf2::initialFilterFc, fc}}));
        font.channelNoteOn(0, 60, 1.0f);
        render(font, 1000);
        return std::make_pair(left(render(font, 400)), sample.data);
    };
    // The sample starts when the shortest delay of the envelope, 1 ms, ends.
    const auto [open13500, data] = framesOf(13500);
    const std::size_t delay = static_cast<std::size_t>(std::lround(std::exp2(-10.0) * rate));
    double largest = 0;
    for (std::size_t i = 0; i < open13500.size(); ++i) {
        largest = std::max(largest, std::fabs(open13500[i] - data[(1000 - delay + i) % data.size()] / 32768.0 * centreGain()));
    }
    EXPECT_LT(largest, 1e-6);
    const auto [filtered, unused] = framesOf(13499);
    double difference = 0;
    for (std::size_t i = 0; i < filtered.size(); ++i) difference = std::max(difference, static_cast<double>(std::fabs(filtered[i] - open13500[i])));
    EXPECT_GT(difference, 1e-3);
}

TEST(SoundFontTone, VelocityLeavesTheCutoffAlone) {
    // 4,410 Hz against a cutoff at 2 kHz: were the cutoff lowered by the
    // velocity, a soft note would lose far more than its square-law level.
    testing::Sf2Sample sample = testing::sineSample(10, 40);
    sample.sampleRate = 44100;
    sample.originalPitch = 60;
    const std::int16_t cutoff = static_cast<std::int16_t>(std::lround(1200 * std::log2(2000 / 8.175798915643707)));
    const TestSoundFont testFont = testing::singleZoneFont(sample, {{sf2::sampleModes, 1}, {sf2::initialFilterFc, cutoff}});
    auto levelAt = [&](int velocity) {
        SoundFont font = load(testFont);
        font.channelNoteOn(0, 60, velocity / 127.0f);
        render(font, 4000);
        return testing::rms(left(render(font, 16000)));
    };
    EXPECT_NEAR(testing::decibels(levelAt(40) / levelAt(127)), -40 * std::log10(127.0 / 40), 0.1);
}

}  // namespace
}  // namespace tavrin
