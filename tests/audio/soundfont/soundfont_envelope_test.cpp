// Envelopes and LFOs of SoundFont voices, measured on a looped constant
// sample, whose output is the voice's gain itself.
#include <algorithm>

#include "soundfont_test_support.h"

namespace tavrin {
namespace {

using namespace sftest;
using testing::TestSoundFont;

constexpr double sampleValue = 16384 / 32768.0;

// Level of each frame of the left channel in dB relative to the full level.
std::vector<double> levels(const std::vector<float>& stereo) {
    std::vector<double> db;
    for (float s : left(stereo)) db.push_back(testing::decibels(std::max(1e-12, std::fabs(s) / (sampleValue * centreGain()))));
    return db;
}

double millisecondsOf(std::size_t frame) { return frame * 1000.0 / rate; }

// First frame from `from` on where the predicate holds, or the size.
template <class P>
std::size_t firstWhere(const std::vector<double>& db, std::size_t from, P p) {
    for (std::size_t i = from; i < db.size(); ++i) {
        if (p(db[i])) return i;
    }
    return db.size();
}

TEST(SoundFontEnvelope, VolumeStagesLastTheirTimesWithinAMillisecond) {
    // Delay 5 ms, attack 20 ms, hold 10 ms, decay 100 ms (full scale of 96 dB)
    // to a sustain 20 dB down, release 50 ms (full scale).
    TestSoundFont testFont = testing::singleZoneFont(testing::constantSample(16384, 100),
                                           {{sf2::sampleModes, 1},
                                            {sf2::delayVolEnv, timecents(0.005)},
                                            {sf2::attackVolEnv, timecents(0.020)},
                                            {sf2::holdVolEnv, timecents(0.010)},
                                            {sf2::decayVolEnv, timecents(0.100)},
                                            {sf2::sustainVolEnv, 200},
                                            {sf2::releaseVolEnv, timecents(0.050)}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 60, 1.0f);
    std::vector<float> out = render(font, rate / 10);  // note off at 100 ms
    font.channelNoteOff(0, 60);
    const std::vector<float> tail = render(font, rate / 10);
    out.insert(out.end(), tail.begin(), tail.end());
    const std::vector<double> db = levels(out);

    const std::size_t soundStart = firstWhere(db, 0, [](double v) { return v > -200; });
    EXPECT_NEAR(millisecondsOf(soundStart), 5.0, 1.0) << "delay";
    // Attack, linear in amplitude: half-way (-6 dB) at 15 ms, full at 25 ms.
    EXPECT_NEAR(millisecondsOf(firstWhere(db, 0, [](double v) { return v > -6.0206; })), 15.0, 1.0);
    const std::size_t full = firstWhere(db, 0, [](double v) { return v > -0.01; });
    EXPECT_NEAR(millisecondsOf(full), 25.0, 1.0) << "attack";
    const std::size_t decayStart = firstWhere(db, full, [](double v) { return v < -0.05; });
    EXPECT_NEAR(millisecondsOf(decayStart), 35.0, 1.0) << "hold";
    // Decay, linear in dB: 20 dB of 96 take 20.8 ms.
    const std::size_t sustained = firstWhere(db, decayStart, [](double v) { return v < -19.99; });
    EXPECT_NEAR(millisecondsOf(sustained), 35.0 + 100.0 * 20 / 96, 1.0) << "decay";
    EXPECT_NEAR(db[static_cast<std::size_t>(rate * 0.09)], -20.0, 0.01) << "sustain";
    // Release from -20 dB: 40 dB more take 20.8 ms; the voice ends at the
    // noise floor, -90 dB of full scale (checked every 64 frames).
    const std::size_t minus60 = firstWhere(db, static_cast<std::size_t>(rate / 10), [](double v) { return v < -60; });
    EXPECT_NEAR(millisecondsOf(minus60), 100.0 + 50.0 * 40 / 96, 1.0) << "release";
    const std::size_t silent = firstWhere(db, static_cast<std::size_t>(rate / 10), [](double v) { return v < -200; });
    EXPECT_NEAR(millisecondsOf(silent), 100.0 + 50.0 * 70 / 96, 1.5) << "end of the release";
    EXPECT_EQ(font.activeVoices(), 0);
}

TEST(SoundFontEnvelope, DelayedVoiceStartsItsSampleWhenItsAttackStarts) {
    // 300 points at +0.5, then a loop at -0.5: a voice whose volume envelope
    // waits 10 ms must start with the positive part, all of it.
    testing::Sf2Sample sample = testing::constantSample(16384, 1000);
    std::fill(sample.data.begin() + 300, sample.data.end(), static_cast<std::int16_t>(-16384));
    sample.loopStart = 300;
    for (std::int16_t delay : {timecents(0.010), std::int16_t{-12000}}) {
        SoundFont font = load(testing::singleZoneFont(sample, {{sf2::sampleModes, 1}, {sf2::delayVolEnv, delay}}));
        font.channelNoteOn(0, 60, 1.0f);
        const std::vector<float> out = left(render(font, rate / 20));
        const auto first = std::find_if(out.begin(), out.end(), [](float s) { return s != 0.0f; });
        ASSERT_NE(first, out.end());
        EXPECT_NEAR(millisecondsOf(static_cast<std::size_t>(first - out.begin())), std::exp2(delay / 1200.0) * 1000, 0.1);
        EXPECT_GT(*first, 0.0f) << "the sample's first point plays first";
        const auto negative = std::find_if(first, out.end(), [](float s) { return s < 0.0f; });
        EXPECT_NEAR(static_cast<double>(negative - first), 300.0, 1.0) << delay;
    }
}

TEST(SoundFontEnvelope, ReleasingVoiceEndsUnderTheNoiseFloor) {
    // A release of 10 s falls 96 dB in 10 s: -90 dB of full scale after
    // 9.375 s at full level; with the channel 40 dB down, after 5.2 s; 10 dB
    // of attenuation (250 of the generator) end it 1 s sooner, unless a
    // tremolo of 10 dB can lift it back. At the floor the voice ends.
    struct Case {
        const char* what;
        float channelVolume;
        std::int16_t attenuation, tremolo;  // initialAttenuation, modLfoToVolume
        double endsAfter;                   // seconds
    };
    const Case cases[] = {{"full level", 1.0f, 0, 0, 9.375},
                          {"channel 40 dB down", 0.01f, 0, 0, 5.2083},
                          {"and attenuated 10 dB", 0.01f, 250, 0, 4.1667},
                          {"and a tremolo of 10 dB", 0.01f, 250, 100, 5.2083}};
    for (const Case& c : cases) {
        SoundFont font = load(testing::singleZoneFont(
            testing::constantSample(32767, 100),
            {{sf2::sampleModes, 1}, {sf2::releaseVolEnv, timecents(10.0)}, {sf2::initialAttenuation, c.attenuation},
             {sf2::modLfoToVolume, c.tremolo}}));
        font.channelSetVolume(0, c.channelVolume);
        font.channelNoteOn(0, 60, 1.0f);
        render(font, 256);  // past the default delay and attack of a millisecond each
        font.channelNoteOff(0, 60);
        const int before = static_cast<int>((c.endsAfter - 0.1) * rate);
        render(font, before);
        EXPECT_EQ(font.activeVoices(), 1) << c.what;
        render(font, static_cast<int>(0.2 * rate));
        EXPECT_EQ(font.activeVoices(), 0) << c.what;
    }
}

TEST(SoundFontEnvelope, KeyNumberScalesHoldAndDecay) {
    // Decay 96 ms at key 60 (full scale), halved every 12 keys up: 100 timecents a key.
    for (int key : {48, 60, 72}) {
        TestSoundFont testFont = testing::singleZoneFont(testing::constantSample(16384, 100),
                                               {{sf2::sampleModes, 1},
                                                {sf2::keynumToVolEnvDecay, 100},
                                                {sf2::keynumToVolEnvHold, 100},
                                                {sf2::attackVolEnv, -12000},
                                                {sf2::holdVolEnv, timecents(0.020)},
                                                {sf2::decayVolEnv, timecents(0.096)},
                                                {sf2::sustainVolEnv, 480}});
        SoundFont font = load(testFont);
        font.channelNoteOn(0, key, 1.0f);
        const std::vector<double> db = levels(render(font, rate / 4));
        const double scale = std::exp2((60 - key) / 12.0);
        const std::size_t full = firstWhere(db, 0, [](double v) { return v > -0.01; });
        const std::size_t decayStart = firstWhere(db, full, [](double v) { return v < -0.05; });
        EXPECT_NEAR(millisecondsOf(decayStart - full), 20 * scale, 1.0) << key;
        const std::size_t sustained = firstWhere(db, decayStart, [](double v) { return v < -47.99; });
        EXPECT_NEAR(millisecondsOf(sustained - decayStart), 48 * scale, 1.0) << key;
    }
}

TEST(SoundFontEnvelope, ReleaseDuringTheAttackStartsFromTheLevelReached) {
    TestSoundFont testFont = testing::singleZoneFont(testing::constantSample(16384, 100),
                                           {{sf2::sampleModes, 1},
                                            {sf2::attackVolEnv, timecents(0.100)},
                                            {sf2::releaseVolEnv, timecents(0.096)}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 60, 1.0f);
    std::vector<float> out = render(font, rate / 40);  // 25 ms: about a quarter of full amplitude
    font.channelNoteOff(0, 60);
    const std::vector<float> tail = render(font, rate / 10);
    const std::vector<double> before = levels(out);
    const std::vector<double> after = levels(tail);
    const double reached = before.back();
    EXPECT_NEAR(reached, testing::decibels(24.0 / 100), 0.5);
    EXPECT_NEAR(after[0], reached, 0.1) << "no jump at the release";
    // 96 dB a 96 ms: 10 dB take 10 ms.
    EXPECT_NEAR(millisecondsOf(firstWhere(after, 0, [&](double v) { return v < reached - 10; })), 10.0, 1.0);
}

TEST(SoundFontEnvelope, ModulationLfoMovesTheVolumeAtItsRate) {
    // 9.6 dB down (240 cB × 0.4), LFO of 5 Hz swinging it by ±6 dB, no delay.
    TestSoundFont testFont = testing::singleZoneFont(testing::constantSample(16384, 100),
                                           {{sf2::sampleModes, 1},
                                            {sf2::attackVolEnv, -12000},
                                            {sf2::delayVolEnv, -12000},
                                            {sf2::initialAttenuation, 240},
                                            {sf2::freqModLfo, static_cast<std::int16_t>(std::lround(1200 * std::log2(5 / 8.175798915643707)))},
                                            {sf2::delayModLfo, -12000},
                                            {sf2::modLfoToVolume, 60}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 60, 1.0f);
    const std::vector<double> db = levels(render(font, rate / 2));
    const double lfoStart = 1.0;  // ms: the shortest delay
    auto at = [&](double ms) { return db[static_cast<std::size_t>((ms + lfoStart) * rate / 1000)]; };
    EXPECT_NEAR(at(50), -9.6 + 6, 0.3) << "LFO at +1: louder";
    EXPECT_NEAR(at(150), -9.6 - 6, 0.3) << "LFO at -1: softer";
    EXPECT_NEAR(at(250), -9.6 + 6, 0.3) << "one period later";
    EXPECT_NEAR(at(100), -9.6, 0.3);
}

TEST(SoundFontEnvelope, ModulationEnvelopeAndVibratoMoveThePitch) {
    // Envelope to pitch +1200 cents: attack and hold at the top for 200 ms,
    // then in 20 ms to a sustain of half (+600 cents).
    TestSoundFont testFont = testing::singleZoneFont(sine440(), {{sf2::sampleModes, 1},
                                                       {sf2::modEnvToPitch, 1200},
                                                       {sf2::attackModEnv, -12000},
                                                       {sf2::holdModEnv, timecents(0.2)},
                                                       {sf2::decayModEnv, timecents(0.04)},
                                                       {sf2::sustainModEnv, 500}});
    SoundFont font = load(testFont);
    font.channelNoteOn(0, 69, 1.0f);
    render(font, 1000);
    EXPECT_NEAR(cents(testing::peakFrequency(left(render(font, 6000)), rate), 880), 0, 3);
    render(font, rate / 10);
    EXPECT_NEAR(cents(testing::peakFrequency(left(render(font, 8192)), rate), 440 * std::sqrt(2.0)), 0, 3);

    // Vibrato ±50 cents at 5 Hz: over whole periods the pitch centre stays.
    TestSoundFont vibrato = testing::singleZoneFont(sine440(), {{sf2::sampleModes, 1},
                                                          {sf2::vibLfoToPitch, 50},
                                                          {sf2::freqVibLfo, static_cast<std::int16_t>(std::lround(1200 * std::log2(5 / 8.175798915643707)))}});
    SoundFont wobbling = load(vibrato);
    wobbling.channelNoteOn(0, 69, 1.0f);
    // 1 ms of delay and 25 ms of rising, then 50 ms around the top (+50 cents at 50 ms).
    render(wobbling, 44 + rate / 40);
    const double hz = testing::peakFrequency(left(render(wobbling, rate / 20)), rate);
    EXPECT_GT(cents(hz, 440), 30) << "near the top of the vibrato";
    EXPECT_LT(cents(hz, 440), 52);
    // Half a period later, around the bottom (-50 cents at 150 ms).
    render(wobbling, rate / 20);
    const double lowHz = testing::peakFrequency(left(render(wobbling, rate / 20)), rate);
    EXPECT_LT(cents(lowHz, 440), -30);
    EXPECT_GT(cents(lowHz, 440), -52);
}

}  // namespace
}  // namespace tavrin
