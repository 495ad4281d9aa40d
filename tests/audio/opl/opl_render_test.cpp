// The OPL player on the emulated chip: pitch, levels and the reference song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/opl/opl_midi_player.h"
#include "support/midi_writer.h"
#include "support/music_pieces.h"
#include "support/opl_test_bank.h"
#include "support/spectrum.h"

namespace tavrin {
namespace {

using testing::MidiTrackWriter;
using testing::midiFile;

constexpr int renderRate = 44100;

std::vector<std::int16_t> renderAll(OplMidiPlayer& player, std::size_t chunkSamples = 1000) {
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(chunkSamples);
    for (;;) {
        const int n = player.play(static_cast<int>(chunkSamples), buffer.data());
        if (n <= 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    return all;
}

std::vector<std::uint8_t> oneNote(int channel, int program, int key, int velocity, std::uint32_t ticks) {
    MidiTrackWriter track;
    track.program(0, channel, program).noteOn(0, channel, key, velocity).noteOff(ticks, channel, key).endOfTrack(0);
    return midiFile(0, 96, {track});
}

TEST(OplRendering, TestBankSinePlaysAtTheNotesFrequency) {
    for (int key : {45, 57, 60, 69, 81, 93}) {
        OplMidiPlayer player(renderRate, &makeNukedOplChip, testing::sineBank());
        ASSERT_TRUE(player.openData(oneNote(0, 0, key, 127, 192)).ok());  // 1 s
        const auto samples = renderAll(player);
        const auto left = testing::channelOf(samples, 0);
        ASSERT_GT(left.size(), 40000u);
        const std::vector<float> held(left.begin() + 2000, left.begin() + 40000);
        const double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        EXPECT_NEAR(testing::peakFrequency(held, renderRate) / expected, 1.0, 0.01) << key;
    }
}

TEST(OplRendering, GenmidiInstrumentsSoundAtTheirNotes) {
    // The bank's instruments whose lowest strong partial is the note itself:
    // the lump's offsets of -12 (or carriers at half frequency) count from
    // its own note numbering, an octave above MIDI's.
    struct Case {
        int program;
        const char* name;
    };
    for (const Case& c : {Case{73, "flute"}, Case{0, "piano"}, Case{71, "clarinet"}}) {
        for (int key : {57, 69, 81}) {
            OplMidiPlayer player(renderRate);
            ASSERT_TRUE(player.openData(oneNote(0, c.program, key, 110, 96)).ok());
            const auto left = testing::channelOf(renderAll(player), 0);
            ASSERT_GT(left.size(), 15000u);
            const std::vector<float> held(left.begin() + 2205, left.begin() + 15000);
            const double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            const double measured = testing::peakFrequency(held, renderRate);
            // The strongest peak is the note or one of its harmonics, never below it.
            const double harmonic = std::round(measured / expected);
            EXPECT_GE(harmonic, 1.0) << c.name << " " << key << ": " << measured;
            EXPECT_NEAR(measured / (expected * std::max(harmonic, 1.0)), 1.0, 0.01) << c.name << " " << key;
        }
    }
}

// Peak of one note of the embedded bank at full velocity and volume.
int genmidiPeak(int program, int key) {
    MidiTrackWriter track;
    track.controller(0, 0, 7, 127).program(0, 0, program).noteOn(0, 0, key, 127).noteOff(96, 0, key).endOfTrack(0);
    OplMidiPlayer player(renderRate);
    EXPECT_TRUE(player.openData(midiFile(0, 96, {track})).ok());
    int peak = 0;
    for (std::int16_t s : renderAll(player)) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST(OplRendering, OneGenmidiNotePeaksWithinTheRangeOfOneCarrierTimesTheOutputGain) {
    // Every single-voice instrument of the bank that sounds one carrier
    // (frequency modulation), at full velocity and volume: the carrier's level
    // decides the peak, at most the chip's ±4085 of one operator; the softest
    // (Bright Acoustic Piano, its key scaling at work in the octave the lump
    // means) peaks at 1,266.
    const GenmidiBank& bank = embeddedGenmidiBank();
    int checked = 0;
    for (int program = 0; program < 128; ++program) {
        const GenmidiInstrument& instrument = bank.instruments[static_cast<std::size_t>(program)];
        if (instrument.isDoubleVoice() || (instrument.voices[0].feedback & 1) != 0) continue;
        // The player's output is the chip's times 1/3.
        const int peak = genmidiPeak(program, 60);
        EXPECT_GE(peak, 1266 * OplMidiPlayer::outputGainNumerator / OplMidiPlayer::outputGainDenominator)
            << instrument.name;
        EXPECT_LE(peak, (4085 * OplMidiPlayer::outputGainNumerator + OplMidiPlayer::outputGainDenominator - 1) /
                            OplMidiPlayer::outputGainDenominator)
            << instrument.name;
        ++checked;
    }
    EXPECT_GT(checked, 80);
}

TEST(OplRendering, LevelsFollowTheVolumeCurveWithinAStep) {
    auto rmsOf = [](int velocity, int volume, int expression) {
        MidiTrackWriter track;
        track.controller(0, 0, 7, volume).controller(0, 0, 11, expression).noteOn(0, 0, 69, velocity)
            .noteOff(96, 0, 69).endOfTrack(0);
        OplMidiPlayer player(renderRate, &makeNukedOplChip, testing::sineBank());
        EXPECT_TRUE(player.openData(midiFile(0, 96, {track})).ok());
        const auto samples = renderAll(player);
        const auto left = testing::channelOf(samples, 0);
        return testing::rms(std::vector<float>(left.begin() + 2000, left.begin() + 20000));
    };
    const double full = rmsOf(127, 127, 127);
    struct Case {
        int velocity, volume, expression;
    };
    const Case cases[] = {{100, 127, 127}, {64, 127, 127}, {32, 127, 127}, {127, 100, 127},
                          {127, 127, 80}, {100, 100, 127}, {90, 70, 110}};
    for (const Case& c : cases) {
        const double expected = -40 * (std::log10(127.0 / c.velocity) + std::log10(127.0 / c.volume) +
                                       std::log10(127.0 / c.expression));
        const double measured = testing::decibels(rmsOf(c.velocity, c.volume, c.expression) / full);
        EXPECT_NEAR(measured, expected, 0.75) << c.velocity << "/" << c.volume << "/" << c.expression;
    }
}

TEST(OplRendering, PanPutsTheNoteOnOneSide) {
    for (int pan : {0, 64, 127}) {
        MidiTrackWriter track;
        track.controller(0, 0, 10, pan).noteOn(0, 0, 69, 127).noteOff(96, 0, 69).endOfTrack(0);
        OplMidiPlayer player(renderRate, &makeNukedOplChip, testing::sineBank());
        ASSERT_TRUE(player.openData(midiFile(0, 96, {track})).ok());
        const auto samples = renderAll(player);
        const double left = testing::rms(testing::channelOf(samples, 0));
        const double right = testing::rms(testing::channelOf(samples, 1));
        if (pan == 0) {
            EXPECT_GT(left, 500);
            EXPECT_EQ(right, 0);
        } else if (pan == 127) {
            EXPECT_EQ(left, 0);
            EXPECT_GT(right, 500);
        } else {
            EXPECT_NEAR(left / right, 1.0, 0.01);
        }
    }
}

TEST(OplRendering, SecondChipAddsItsVoicesToTheSum) {
    auto chord = [](int notes, int chips) {
        MidiTrackWriter track;
        for (int i = 0; i < notes; ++i) track.noteOn(0, i % 8, 40 + 2 * i, 100);
        track.endOfTrack(48);
        OplMidiPlayer player(renderRate);
        EXPECT_TRUE(player.setNumChips(chips));
        EXPECT_TRUE(player.openData(midiFile(0, 96, {track})).ok());
        return renderAll(player);
    };
    // Up to 18 notes the first chip holds them all: the second adds silence.
    EXPECT_EQ(chord(18, 1), chord(18, 2));
    // With 24 notes one chip steals six of them; two chips sound them all.
    const auto one = chord(24, 1);
    const auto two = chord(24, 2);
    ASSERT_EQ(one.size(), two.size());
    EXPECT_NE(one, two);
    EXPECT_GT(testing::rms(testing::channelOf(two, 0)), testing::rms(testing::channelOf(one, 0)));
}

TEST(OplRendering, ReferenceSongRendersItsChecksum) {
    OplMidiPlayer player(renderRate);
    ASSERT_TRUE(player.setNumChips(2));
    ASSERT_TRUE(player.openData(testing::oplReferenceSong()).ok());
    const auto samples = renderAll(player, 1000);
    EXPECT_EQ(samples.size(), testing::oplReferenceSamples);
    EXPECT_EQ(testing::checksum(samples), testing::oplReferenceChecksum);
    // Rendered again after a rewind, in other call sizes: the same samples.
    player.positionRewind();
    EXPECT_EQ(renderAll(player, 4410), samples);
}

TEST(OplRendering, SixteenVoicePiecePeaksBetweenMinusSixAndMinusOneDbfsAfterTheMusicGain) {
    OplMidiPlayer player(renderRate);
    ASSERT_TRUE(player.openData(testing::sixteenVoicePiece()).ok());
    int peak = 0;
    for (std::int16_t s : renderAll(player)) peak = std::max(peak, std::abs(static_cast<int>(s)));
    const double dbfs = testing::decibels(peak * 6.0 / 32768.0);
    EXPECT_GE(dbfs, -6.0);
    EXPECT_LE(dbfs, -1.0);
}

}  // namespace
}  // namespace tavrin
