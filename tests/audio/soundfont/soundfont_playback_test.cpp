// Playing SoundFont voices: loops, notes, channels, presets and stealing.
#include <numbers>

#include "soundfont_test_support.h"

#include <algorithm>

namespace tavrin {
namespace {

using namespace sftest;
using testing::TestSoundFont;

// Largest change between two neighbouring frames of the left channel.
float largestStep(const std::vector<float>& stereo) {
    const auto l = left(stereo);
    float step = 0;
    for (std::size_t i = 1; i < l.size(); ++i) step = std::max(step, std::fabs(l[i] - l[i - 1]));
    return step;
}

TEST(SoundFontLoops, LoopedSineHasNoStepAtTheLoopPoint) {
    // A loop of 3 cycles of a 100-point sine played at several pitches: the
    // biggest frame-to-frame step stays that of the sine itself.
    for (int key : {57, 69, 76, 93}) {
        testing::Sf2Sample sample = testing::sineSample(100, 3);
        sample.originalPitch = 69;
        SoundFont font = load(testing::singleZoneFont(sample, {{sf2::sampleModes, 1}}));
        font.channelNoteOn(0, key, 1.0f);
        render(font, 500);
        const double ratio = std::exp2((key - 69) / 12.0);
        const double slope = 0.5 * centreGain() * 2 * 3.14159265 / 100 * ratio * 44100.0 / rate;
        EXPECT_LT(largestStep(render(font, 20000)), slope * 1.02) << key;
    }
}

TEST(SoundFontLoops, LoopModesDecideWhatPlaysAfterTheLoop) {
    // 200 points: a loop of 0.25 over points 50-150 and 0.75 after it.
    testing::Sf2Sample sample;
    sample.data.assign(200, 8192);
    std::fill(sample.data.begin() + 150, sample.data.end(), 24576);
    sample.loopStart = 50;
    sample.loopEnd = 150;
    sample.originalPitch = 60;
    struct Case {
        int mode;
        bool tailWhileHeld;
        bool tailAfterRelease;
        bool endsWhileHeld;
    };
    const Case cases[] = {{0, true, true, true}, {1, false, false, false}, {3, false, true, false}, {2, true, true, true}};
    for (const Case& c : cases) {
        SoundFont font = load(testing::singleZoneFont(sample, {{sf2::sampleModes, static_cast<std::int16_t>(c.mode)},
                                                               {sf2::releaseVolEnv, 0}}));
        font.channelNoteOn(0, 60, 1.0f);
        auto hasTail = [](const std::vector<float>& stereo) {
            const auto l = left(stereo);
            return std::any_of(l.begin(), l.end(), [](float s) { return s > 0.6f * centreGain(); });
        };
        const auto held = render(font, 2000);
        EXPECT_EQ(hasTail(held), c.tailWhileHeld) << "mode " << c.mode;
        EXPECT_EQ(font.activeVoices() == 0, c.endsWhileHeld) << "mode " << c.mode;
        if (c.mode == 3) {
            font.channelNoteOff(0, 60);
            // The release (1 s) goes on while the sample plays past the loop end to its end.
            EXPECT_TRUE(hasTail(render(font, 400))) << "mode 3 plays past the loop end after the release";
            EXPECT_EQ(font.activeVoices(), 0) << "and stops at the sample's end";
        }
        if (c.mode == 1) {
            font.channelNoteOff(0, 60);
            EXPECT_FALSE(hasTail(render(font, 400))) << "mode 1 keeps looping in the release";
        }
    }
}

TEST(SoundFontNotes, ExclusiveClassCutsTheOtherNoteOfItsClassOnly) {
    TestSoundFont testFont;
    testFont.samples = {testing::constantSample(16384, 100)};
    testing::Sf2Instrument instrument;
    auto zone = [](int low, int high, int exclusive) {
        return testing::Sf2Zone{0, {{sf2::keyRange, testing::rangeAmount(low, high)}, {sf2::sampleModes, 1},
                                    {sf2::releaseVolEnv, 2000}, {sf2::exclusiveClass, static_cast<std::int16_t>(exclusive)}}, {}};
    };
    instrument.zones = {zone(40, 42, 1), zone(43, 45, 1), zone(46, 48, 0)};
    testFont.instruments.push_back(instrument);
    testFont.presets.push_back(testing::Sf2Preset{"kit", 0, 0, {testing::Sf2Zone{0, {}, {}}}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 46, 1.0f);
    font.channelNoteOn(0, 42, 1.0f);
    render(font, 1000);
    font.channelNoteOn(0, 44, 1.0f);  // same class as 42
    render(font, 88);                 // 2 ms
    EXPECT_FALSE(font.isKeySounding(0, 42)) << "cut within about a millisecond, despite its long release";
    EXPECT_TRUE(font.isKeySounding(0, 44));
    EXPECT_TRUE(font.isKeySounding(0, 46));
    // Another channel is not affected.
    font.channelSetPresetNumber(1, 0, false);
    font.channelNoteOn(1, 41, 1.0f);
    font.channelNoteOn(0, 40, 1.0f);
    render(font, 88);
    EXPECT_TRUE(font.isKeySounding(1, 41));
    EXPECT_FALSE(font.isKeySounding(0, 44));
}

TEST(SoundFontNotes, SustainPedalAndChannelModeControllers) {
    SoundFont font = load(testing::singleZoneFont(testing::constantSample(16384, 100),
                                                  {{sf2::sampleModes, 1}, {sf2::releaseVolEnv, -6000}}));
    font.channelSetPresetNumber(1, 0, false);
    font.channelMidiControl(0, 64, 127);
    font.channelNoteOn(0, 60, 1.0f);
    font.channelNoteOff(0, 60);
    font.channelNoteOn(1, 62, 1.0f);
    font.channelNoteOff(1, 62);
    render(font, 4410);
    EXPECT_TRUE(font.isKeySounding(0, 60)) << "held by the pedal";
    EXPECT_FALSE(font.isKeySounding(1, 62)) << "released (31 ms) on the channel without pedal";
    font.channelMidiControl(0, 64, 0);
    render(font, 4410);
    EXPECT_FALSE(font.isKeySounding(0, 60));

    // 121 lifts the pedal and releases what it held; 123 releases the held notes.
    font.channelMidiControl(0, 64, 127);
    font.channelNoteOn(0, 60, 1.0f);
    font.channelNoteOff(0, 60);
    font.channelMidiControl(0, 121, 0);
    render(font, 4410);
    EXPECT_FALSE(font.isKeySounding(0, 60));
    font.channelNoteOn(0, 64, 1.0f);
    font.channelNoteOn(1, 65, 1.0f);
    font.channelMidiControl(0, 123, 0);
    render(font, 4410);
    EXPECT_FALSE(font.isKeySounding(0, 64));
    EXPECT_TRUE(font.isKeySounding(1, 65));
    // 120 silences at once, without release.
    font.channelMidiControl(1, 120, 0);
    EXPECT_FALSE(font.isKeySounding(1, 65));
    // Reset: every voice off at once.
    font.channelNoteOn(0, 60, 1.0f);
    font.channelNoteOn(1, 61, 1.0f);
    font.reset();
    EXPECT_EQ(font.activeVoices(), 0);
    const auto silence = render(font, 64);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float s) { return s == 0; }));
}

TEST(SoundFontNotes, StrikingAKeyAgainReleasesItsPreviousNote) {
    SoundFont font = load(testing::singleZoneFont(testing::constantSample(16384, 100),
                                                  {{sf2::sampleModes, 1}, {sf2::releaseVolEnv, -6000}}));
    font.channelNoteOn(0, 60, 1.0f);
    render(font, 100);
    font.channelNoteOn(0, 60, 1.0f);
    EXPECT_EQ(font.activeVoices(), 2);
    render(font, 4410);
    EXPECT_EQ(font.activeVoices(), 1);
    // A velocity of 0 is a note off.
    font.channelNoteOn(0, 60, 0.0f);
    render(font, 4410);
    EXPECT_EQ(font.activeVoices(), 0);
}

TEST(SoundFontNotes, TheQuietestReleasedVoiceIsStolenFirst) {
    SoundFont font = load(testing::singleZoneFont(testing::constantSample(16384, 100),
                                                  {{sf2::sampleModes, 1}, {sf2::releaseVolEnv, 4000}}));
    for (int c = 1; c < 16; ++c) font.channelSetPresetNumber(c, 0, false);
    // Key 20 loud and released, key 21 soft and released, the rest held: 256 voices.
    font.channelNoteOn(0, 20, 1.0f);
    font.channelNoteOn(0, 21, 0.1f);
    render(font, 200);  // past the attack: a release in the delay would end them at once
    font.channelNoteOff(0, 20);
    font.channelNoteOff(0, 21);
    for (int i = 0; i < SoundFont::voiceCount - 2; ++i) font.channelNoteOn(1 + i / 100, 22 + i % 100, 0.5f);
    render(font, 64);
    EXPECT_EQ(font.activeVoices(), SoundFont::voiceCount);
    font.channelNoteOn(15, 100, 1.0f);
    EXPECT_TRUE(font.isKeySounding(0, 20));
    EXPECT_FALSE(font.isKeySounding(0, 21)) << "the soft released voice went first";
    EXPECT_TRUE(font.isKeySounding(15, 100));
    font.channelNoteOn(14, 5, 0.05f);
    EXPECT_FALSE(font.isKeySounding(0, 20)) << "then the loud released one, before any held voice";
    // With no released voice left, the quietest held one goes: the soft note
    // among louder ones, though it is the newest but one.
    render(font, 64);
    font.channelNoteOn(15, 101, 1.0f);
    EXPECT_FALSE(font.isKeySounding(14, 5));
    // A note just started counts at its own level, not as silent.
    font.channelNoteOn(15, 102, 1.0f);
    EXPECT_TRUE(font.isKeySounding(15, 101));
    EXPECT_EQ(font.activeVoices(), SoundFont::voiceCount);
}

TEST(SoundFontNotes, VoicesTogetherSoundAsEachAloneAdded) {
    // Nine voices of one note, each filtered its own way (or not at all),
    // some delayed, one on a short sample that ends mid-block, rendered in
    // pieces of odd lengths: together they must give the sum of each
    // rendered alone, so no voice takes another's filter, state or points.
    TestSoundFont testFont;
    testing::Sf2Sample saw;
    for (int i = 0; i < 100; ++i) saw.data.push_back(static_cast<std::int16_t>((i - 50) * 300));
    saw.loopStart = 0;
    saw.loopEnd = 100;
    testFont.samples.push_back(saw);
    testing::Sf2Sample shortSample = saw;
    shortSample.loopEnd = 0;
    testFont.samples.push_back(shortSample);
    struct Layer {
        int sample;
        std::int16_t cutoff, q, delay;
    };
    const std::vector<Layer> layers = {{0, 13500, 0, -12000}, {0, 4000, 0, -12000},   {0, 6000, 200, -12000},
                                       {1, 5000, 100, -12000}, {0, 8000, 960, timecents(0.003)}, {0, 3000, 50, -12000},
                                       {0, 13500, 0, timecents(0.0021)}, {0, 7000, 300, -12000}, {0, 9000, 0, -12000}};
    testing::Sf2Instrument together;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& l = layers[i];
        testing::Sf2Zone zone{l.sample,
                              {{sf2::initialFilterFc, l.cutoff},
                               {sf2::initialFilterQ, l.q},
                               {sf2::delayVolEnv, l.delay},
                               {sf2::sampleModes, static_cast<std::int16_t>(l.sample == 0 ? 1 : 0)}},
                              {}};
        together.zones.push_back(zone);
        testing::Sf2Instrument alone;
        alone.zones.push_back(zone);
        testFont.instruments.push_back(alone);
        testing::Sf2Preset preset;
        preset.number = static_cast<std::uint16_t>(i + 1);
        preset.zones.push_back(testing::Sf2Zone{static_cast<int>(i), {}, {}});
        testFont.presets.push_back(preset);
    }
    testFont.instruments.push_back(together);
    testing::Sf2Preset all;
    all.zones.push_back(testing::Sf2Zone{static_cast<int>(layers.size()), {}, {}});
    testFont.presets.push_back(all);

    const auto play = [&](int preset) {
        SoundFont font = load(testFont);
        font.channelSetPresetNumber(0, preset, false);
        font.channelNoteOn(0, 72, 1.0f);
        std::vector<float> out;
        for (int frames : {441, 37, 64, 3, 441, 130}) {
            const auto part = render(font, frames);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    const std::vector<float> mixed = play(0);
    std::vector<float> added(mixed.size(), 0.0f);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto alone = play(static_cast<int>(i + 1));
        for (std::size_t f = 0; f < added.size(); ++f) added[f] += alone[f];
    }
    double largest = 0, peak = 0;
    for (std::size_t f = 0; f < added.size(); ++f) {
        largest = std::max(largest, static_cast<double>(std::fabs(mixed[f] - added[f])));
        peak = std::max(peak, static_cast<double>(std::fabs(added[f])));
    }
    EXPECT_GT(peak, 0.5);
    EXPECT_LT(largest, 1e-5);
}

TEST(SoundFontChannels, PresetChoiceFallsBackAsTheChannelSetUpExpects) {
    TestSoundFont testFont;
    testFont.samples = {testing::constantSample(1000, 100)};
    testFont.instruments = {testing::Sf2Instrument{"i", {testing::Sf2Zone{0, {}, {}}}}};
    auto preset = [](std::uint16_t bank, std::uint16_t number) {
        return testing::Sf2Preset{"p", bank, number, {testing::Sf2Zone{0, {}, {}}}};
    };
    testFont.presets = {preset(0, 5), preset(0, 0), preset(8, 5), preset(128, 0), preset(128, 25), preset(129, 3)};
    SoundFont font = load(testFont);
    struct Case {
        const char* what;
        int bank;
        int number;
        bool drums;
        int expected;  // preset index
    };
    const Case cases[] = {
        {"found", 0, 5, false, 0},
        {"bank 8", 8, 5, false, 2},
        {"missing in bank 8: bank 0", 8, 0, false, 1},
        {"missing everywhere: the first preset", 0, 77, false, 0},
        {"drum kit", 128, 25, true, 4},
        {"drum kit of bank 0 set", 0, 25, true, 4},
        {"missing kit: kit 0", 128, 40, true, 3},
        {"kit of bank 129", 129, 3, true, 5},
    };
    for (const Case& c : cases) {
        font.channelSetBank(2, c.bank);
        EXPECT_TRUE(font.channelSetPresetNumber(2, c.number, c.drums));
        EXPECT_EQ(font.channelPreset(2), c.expected) << c.what;
    }
    // Controller bank select: MSB alone is the bank; MSB then LSB is MSB × 128 + LSB.
    font.channelMidiControl(3, 0, 8);
    font.channelSetPresetNumber(3, 5, false);
    EXPECT_EQ(font.channelPreset(3), 2);
    font.channelMidiControl(3, 0, 0);
    font.channelMidiControl(3, 32, 8);
    font.channelSetPresetNumber(3, 5, false);
    EXPECT_EQ(font.channelPreset(3), 2);
}

TEST(SoundFontChannels, PanPutsTheVoiceOnOneSide) {
    TestSoundFont testFont = testing::singleZoneFont(testing::constantSample(16384, 100), {{sf2::sampleModes, 1}});
    struct Case {
        const char* what;
        float pan;
        int controller;  // -1: none
        double leftGain, rightGain;
    };
    const Case cases[] = {
        {"centre", 0.5f, -1, centreGain(), centreGain()},
        {"set left", 0.0f, -1, 1.0, 0.0},
        // Controller 10 counts in 128ths of its swing: 127 is 492 of the
        // pan's 500 to the right (at 0.9921875 of the way), not quite all of it.
        {"set right", 1.0f, -1, std::cos(0.9921875 * std::numbers::pi / 2), std::sin(0.9921875 * std::numbers::pi / 2)},
        {"controller 10 left", 0.5f, 0, 1.0, 0.0},
        {"controller 10 centre", 0.5f, 64, centreGain(), centreGain()},
    };
    for (const Case& c : cases) {
        SoundFont font = load(testFont);
        font.channelSetPan(0, c.pan);
        if (c.controller >= 0) font.channelMidiControl(0, 10, c.controller);
        font.channelNoteOn(0, 60, 1.0f);
        const auto out = render(font, 2000);
        EXPECT_NEAR(out[2 * 1999], 0.5 * c.leftGain, 1e-4) << c.what;
        EXPECT_NEAR(out[2 * 1999 + 1], 0.5 * c.rightGain, 1e-4) << c.what;
    }
}

}  // namespace
}  // namespace tavrin
