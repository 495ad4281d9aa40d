#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/opl/genmidi_bank.h"

namespace tavrin {
namespace {

TEST(GenmidiBank, EmbeddedBankIsFreedoomsLump) {
    const auto lump = embeddedGenmidiLump();
    ASSERT_EQ(lump.size(), 11908u);
    const GenmidiBank& bank = embeddedGenmidiBank();
    int fixed = 0;
    int doubled = 0;
    for (const GenmidiInstrument& instrument : bank.instruments) {
        fixed += instrument.isFixedPitch();
        doubled += instrument.isDoubleVoice();
    }
    EXPECT_EQ(fixed, 34);
    EXPECT_EQ(doubled, 2);
    EXPECT_EQ(bank.instruments[0].name, "Acoustic Grand Piano");
    EXPECT_EQ(bank.instruments[128].name, "Acoustic Bass Drum");
    EXPECT_TRUE(bank.instruments[3].isDoubleVoice());
    EXPECT_TRUE(bank.instruments[128].isFixedPitch());
}

TEST(GenmidiBank, InstrumentFieldsComeFromTheirBytes) {
    std::vector<std::uint8_t> lump(GenmidiBank::lumpSize, 0);
    std::copy_n("#OPL_II#", 8, lump.begin());
    // Instrument 5: flags 0x0005, fine tuning 140, fixed note 50, voice 0, voice 1.
    const std::uint8_t instrument[36] = {
        0x05, 0x00, 140,  50,                                 // flags, fine tuning, fixed note
        0x21, 0xF2, 0x53, 0x01, 0x40, 0x1F, 0x0E,             // modulator, feedback
        0x22, 0xE3, 0x64, 0x02, 0x80, 0x05, 0x00, 0xF4, 0xFF, // carrier, unused, offset -12
        0x31, 0xA1, 0xB2, 0x03, 0xC0, 0x3F, 0x01,
        0x32, 0xA2, 0xB3, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00,
    };
    std::copy(std::begin(instrument), std::end(instrument), lump.begin() + 8 + 5 * 36);
    const char name[] = "Test Organ";
    std::copy(std::begin(name), std::end(name), lump.begin() + 8 + 175 * 36 + 5 * 32);
    auto bank = parseGenmidiBank(lump);
    ASSERT_TRUE(bank.ok()) << bank.error();
    const GenmidiInstrument& i = bank->instruments[5];
    EXPECT_TRUE(i.isFixedPitch());
    EXPECT_TRUE(i.isDoubleVoice());
    EXPECT_EQ(i.fineTuning, 140);
    EXPECT_EQ(i.fixedNote, 50);
    EXPECT_EQ(i.name, "Test Organ");
    const GenmidiVoice& v0 = i.voices[0];
    EXPECT_EQ(v0.modulator.tremolo, 0x21);
    EXPECT_EQ(v0.modulator.attack, 0xF2);
    EXPECT_EQ(v0.modulator.sustain, 0x53);
    EXPECT_EQ(v0.modulator.waveform, 0x01);
    EXPECT_EQ(v0.modulator.scale, 0x40);
    EXPECT_EQ(v0.modulator.level, 0x1F);
    EXPECT_EQ(v0.feedback, 0x0E);
    EXPECT_EQ(v0.carrier.tremolo, 0x22);
    EXPECT_EQ(v0.carrier.level, 0x05);
    EXPECT_EQ(v0.noteOffset, -12);
    EXPECT_EQ(i.voices[1].feedback, 0x01);
    EXPECT_EQ(i.voices[1].noteOffset, 12);
    EXPECT_EQ(bank->noteShift, 12) << "a lump's notes count an octave above MIDI's";
}

TEST(GenmidiBank, DamagedLumpsAreRefused) {
    std::vector<std::uint8_t> good(embeddedGenmidiLump().begin(), embeddedGenmidiLump().end());
    auto wrongSignature = good;
    wrongSignature[1] = 'X';
    auto truncated = good;
    truncated.resize(good.size() - 1);
    EXPECT_EQ(parseGenmidiBank(wrongSignature).error(), "GENMIDI bank has no #OPL_II# signature");
    EXPECT_EQ(parseGenmidiBank(truncated).error(), "GENMIDI bank is truncated: 11907 of 11908 bytes");
    EXPECT_EQ(parseGenmidiBank({}).error(), "GENMIDI bank has no #OPL_II# signature");
}

}  // namespace
}  // namespace tavrin
