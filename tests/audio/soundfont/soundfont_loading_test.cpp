// Loading SoundFont 2 banks: the default bank, how zones become regions, and
// damaged files, each refused with its error.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/soundfont/soundfont.h"
#include "support/soundfont_writer.h"

namespace tavrin {
namespace {

using namespace testing;

TEST(SoundFontLoading, DefaultBankHasItsPresetsSamplesAndModulators) {
    auto font = SoundFont::loadFile(TAVRIN_DEFAULT_SOUNDFONT_FILE);
    ASSERT_TRUE(font.ok()) << font.error();
    EXPECT_EQ(font->presetCount(), 136u);
    EXPECT_EQ(font->sampleCount(), 520u);
    EXPECT_EQ(font->fileModulatorCount(), 455u);
    int melodic = 0, kits = 0;
    for (const sf2::Preset& p : font->data().presets) {
        melodic += p.bank == 0;
        kits += p.bank == 128;
    }
    EXPECT_EQ(melodic, 128);
    EXPECT_EQ(kits, 8);
    EXPECT_GE(font->findPreset(0, 40), 0);
    EXPECT_GE(font->findPreset(128, 0), 0);
}

TEST(SoundFontLoading, ZonesBecomeRegionsWithGlobalsRangesAndAdditivePresetValues) {
    TestSoundFont testFont;
    testFont.samples = {constantSample(1000, 100), constantSample(2000, 100)};
    Sf2Instrument instrument;
    // Global zone: attack and a key range; two local zones.
    instrument.zones.push_back(Sf2Zone{-1, {{sf2::attackVolEnv, -1000}, {sf2::keyRange, rangeAmount(0, 100)}, {sf2::pan, 100}}, {}});
    instrument.zones.push_back(Sf2Zone{0, {{sf2::velRange, rangeAmount(0, 63)}}, {}});
    instrument.zones.push_back(Sf2Zone{1, {{sf2::keyRange, rangeAmount(50, 127)}, {sf2::attackVolEnv, -2000}}, {}});
    testFont.instruments.push_back(instrument);
    Sf2Preset preset;
    preset.bank = 3;
    preset.number = 7;
    // Preset global zone adds to the attack; the local zone narrows the keys
    // and tries to set generators a preset may not change.
    preset.zones.push_back(Sf2Zone{-1, {{sf2::attackVolEnv, 500}}, {}});
    preset.zones.push_back(Sf2Zone{0,
                                   {{sf2::keyRange, rangeAmount(40, 120)},
                                    {sf2::pan, -50},
                                    {sf2::sampleModes, 1},
                                    {sf2::startAddrsOffset, 10},
                                    {sf2::overridingRootKey, 20}},
                                   {}});
    testFont.presets.push_back(preset);
    auto font = SoundFont::loadMemory(writeSoundFont(testFont));
    ASSERT_TRUE(font.ok()) << font.error();
    ASSERT_EQ(font->presetCount(), 1u);
    const sf2::SoundFontData& data = font->data();
    EXPECT_EQ(data.presets[0].bank, 3);
    EXPECT_EQ(data.presets[0].number, 7);
    ASSERT_EQ(data.presets[0].regionCount, 2u);
    const sf2::Region& a = data.regions[0];
    EXPECT_EQ(a.sample, 0u);
    EXPECT_EQ(a.lowKey, 40);   // preset 40-120 crossed with the instrument's global 0-100
    EXPECT_EQ(a.highKey, 100);
    EXPECT_EQ(a.lowVelocity, 0);
    EXPECT_EQ(a.highVelocity, 63);
    EXPECT_EQ(a.generators[sf2::attackVolEnv], -1000 + 500);
    EXPECT_EQ(a.generators[sf2::pan], 100 - 50);
    EXPECT_EQ(a.generators[sf2::sampleModes], 0) << "a preset cannot set the loop mode";
    EXPECT_EQ(a.generators[sf2::startAddrsOffset], 0);
    EXPECT_EQ(a.generators[sf2::overridingRootKey], -1);
    EXPECT_EQ(a.generators[sf2::initialFilterFc], 13500) << "default";
    const sf2::Region& b = data.regions[1];
    EXPECT_EQ(b.sample, 1u);
    EXPECT_EQ(b.lowKey, 50);  // the local range replaces the global one
    EXPECT_EQ(b.highKey, 120);
    EXPECT_EQ(b.generators[sf2::attackVolEnv], -2000 + 500);
    EXPECT_EQ(b.generators[sf2::pan], 100 - 50) << "global pan, preset offset";
}

TEST(SoundFontLoading, ModulatorsOfLocalZonesReplaceGlobalAndDefaultOnesAndPresetOnesAdd) {
    const sf2::Modulator velocityToAttenuation{0x0502, sf2::initialAttenuation, 0, 0, 0};  // a default's identity
    const sf2::Modulator wheelToAttenuation{0x0081, sf2::initialAttenuation, 100, 0, 0};
    TestSoundFont testFont = singleZoneFont(constantSample(1000, 100));
    testFont.instruments[0].zones.insert(testFont.instruments[0].zones.begin(),
                                     Sf2Zone{-1, {}, {{0x0081, sf2::initialAttenuation, 900, 0, 0}}});
    testFont.instruments[0].zones[1].modulators = {velocityToAttenuation, wheelToAttenuation};
    testFont.presets[0].zones[0].modulators = {{0x0081, sf2::initialAttenuation, 50, 0, 0}};
    auto font = SoundFont::loadMemory(writeSoundFont(testFont));
    ASSERT_TRUE(font.ok()) << font.error();
    const sf2::SoundFontData& data = font->data();
    const sf2::Region& region = data.regions[0];
    std::vector<sf2::Modulator> mods(data.modulators.begin() + region.firstModulator,
                                     data.modulators.begin() + region.firstModulator + region.modulatorCount);
    auto count = [&](std::uint16_t source, std::int16_t amount) {
        return std::count_if(mods.begin(), mods.end(), [&](const sf2::Modulator& m) {
            return m.source == source && m.destination == sf2::initialAttenuation && m.amount == amount;
        });
    };
    EXPECT_EQ(count(0x0502, 0), 1) << "the zone's velocity modulator replaced the default";
    EXPECT_EQ(count(0x0502, 960), 0);
    EXPECT_EQ(count(0x0081, 100), 1) << "the local zone's replaced the global zone's";
    EXPECT_EQ(count(0x0081, 900), 0);
    EXPECT_EQ(count(0x0081, 50), 1) << "the preset's adds";
    EXPECT_EQ(region.modulatorCount, sf2::defaultModulators().size() + 2);
}

TEST(SoundFontLoading, TwentyFourBitSamplesAreUsedWhenTheirChunkFits) {
    TestSoundFont testFont = singleZoneFont(constantSample(0x1234, 10));
    auto plain = SoundFont::loadMemory(writeSoundFont(testFont));
    ASSERT_TRUE(plain.ok());
    EXPECT_FLOAT_EQ(plain->data().pcm[0], 0x1234 / 32768.0f);
    testFont.sm24.assign(10 + 46, 0x80);
    auto deep = SoundFont::loadMemory(writeSoundFont(testFont));
    ASSERT_TRUE(deep.ok());
    EXPECT_FLOAT_EQ(deep->data().pcm[0], (0x1234 * 256 + 0x80) / 8388608.0f);
    testFont.sm24.assign(7, 0x80);  // does not fit: ignored
    auto ignored = SoundFont::loadMemory(writeSoundFont(testFont));
    ASSERT_TRUE(ignored.ok());
    EXPECT_FLOAT_EQ(ignored->data().pcm[0], 0x1234 / 32768.0f);
}

// A damage to the chunks before they are put together, or to the file after.
struct Damage {
    const char* what;
    void (*damage)(Sf2Chunks&, std::vector<std::uint8_t>& file);
    const char* error;
    bool toFile = false;
};

void put16At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    put16At(bytes, at, v & 0xFFFF);
    put16At(bytes, at + 2, v >> 16);
}

// Two presets of two instruments of one sample each, so lists have entries to damage.
TestSoundFont twoPresetFont() {
    TestSoundFont testFont;
    Sf2Sample first = constantSample(1000, 100);
    first.name = "first";
    Sf2Sample second = sineSample(50, 4);
    second.name = "second";
    testFont.samples = {first, second};
    testFont.instruments = {Sf2Instrument{"one", {Sf2Zone{0, {}, {}}}}, Sf2Instrument{"two", {Sf2Zone{1, {}, {}}}}};
    testFont.presets = {Sf2Preset{"a", 0, 0, {Sf2Zone{0, {}, {}}}}, Sf2Preset{"b", 0, 1, {Sf2Zone{1, {}, {}}}}};
    return testFont;
}

TEST(SoundFontLoading, DamagedFilesAreRefusedWithTheirError) {
    const Damage cases[] = {
        {"file cut short", [](Sf2Chunks&, std::vector<std::uint8_t>& f) { f.resize(f.size() * 6 / 10); },
         "SoundFont is damaged: truncated chunk 'RIFF'", true},
        {"partial record", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { c["pbag"].resize(c["pbag"].size() - 2); },
         "SoundFont is damaged: partial record in the 'pbag' list"},
        {"no terminal record", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { c["pmod"].clear(); },
         "SoundFont is damaged: the 'pmod' list has no terminal record"},
        {"no presets", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { c["phdr"].resize(38); },
         "SoundFont is damaged: the 'phdr' list has no terminal record"},
        {"sample index past its list", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["igen"], 2, 5); },
         "SoundFont is damaged: a zone of instrument 'one' names sample 5 past its list"},
        {"instrument index past its list", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["pgen"], 6, 2); },
         "SoundFont is damaged: a zone of preset 'b' names instrument 2 past its list"},
        {"instrument bags going back",
         [](Sf2Chunks& c, std::vector<std::uint8_t>&) {
             put16At(c["inst"], 22 + 20, 2);  // instrument 'two' starts at bag 2
             put16At(c["inst"], 44 + 20, 1);  // and the terminal record at bag 1
         },
         "SoundFont is damaged: the zones of instrument 'two' go back"},
        {"instrument bags past the zone list", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["inst"], 22 + 20, 9); },
         "SoundFont is damaged: the zones of instrument 'one' reach past the zone list"},
        {"preset bags past the zone list", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["phdr"], 76 + 24, 9); },
         "SoundFont is damaged: the preset list reaches past its zone list"},
        {"generators going back", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["ibag"], 4, 0); put16At(c["ibag"], 0, 1); },
         "SoundFont is damaged: the zones of instrument 'one' go back"},
        {"zone past its generators", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["pbag"], 8, 40); },
         "SoundFont is damaged: a zone of preset 'b' reaches past its generator or modulator list"},
        {"sample ends before it starts", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put32At(c["shdr"], 24, 0); put32At(c["shdr"], 20, 50); put32At(c["shdr"], 28, 0); put32At(c["shdr"], 32, 0); },
         "SoundFont is damaged: sample 'first' ends before it starts"},
        {"sample past smpl", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put32At(c["shdr"], 46 + 24, 100000); },
         "SoundFont is damaged: sample 'second' ends past the sample data"},
        {"loop outside its sample", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put32At(c["shdr"], 46 + 32, 146 + 201); },
         "SoundFont is damaged: the loop of sample 'second' lies outside the sample"},
        {"loop before its sample", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put32At(c["shdr"], 46 + 28, 3); },
         "SoundFont is damaged: the loop of sample 'second' lies outside the sample"},
        {"no sample rate", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put32At(c["shdr"], 36, 0); },
         "SoundFont is damaged: sample 'first' has no sample rate"},
        {"SF3 version", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["ifil"], 0, 3); },
         "compressed SoundFonts (SF3) are not supported"},
        {"compressed sample", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["shdr"], 44, 0x0011); },
         "compressed SoundFonts (SF3) are not supported"},
        {"ROM sample", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { put16At(c["shdr"], 44, 0x8001); },
         "SoundFont uses ROM sample 'first', which is not supported"},
        {"no pdta", [](Sf2Chunks& c, std::vector<std::uint8_t>&) {
             for (const char* id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"}) c.erase(id);
         },
         "SoundFont is damaged: the 'phdr' list is missing"},
        {"no smpl", [](Sf2Chunks& c, std::vector<std::uint8_t>&) { c.erase("smpl"); },
         "SoundFont is damaged: the smpl chunk is missing"},
        {"not a SoundFont", [](Sf2Chunks&, std::vector<std::uint8_t>& f) { f[8] = 'X'; },
         "not a SoundFont: no RIFF sfbk header", true},
        {"sub-chunk cut short",
         [](Sf2Chunks&, std::vector<std::uint8_t>& f) {
             // The pdta list claims more than the file holds, inside a correct RIFF size.
             const std::string text(f.begin(), f.end());
             const std::size_t at = text.find("pdta") - 8;
             put32At(f, at + 4, static_cast<std::uint32_t>(f.size()));
         },
         "SoundFont is damaged: truncated chunk 'LIST' in the file", true},
    };
    ASSERT_TRUE(SoundFont::loadMemory(writeSoundFont(twoPresetFont())).ok());
    for (const Damage& d : cases) {
        Sf2Chunks chunks = soundFontChunks(twoPresetFont());
        std::vector<std::uint8_t> file;
        if (!d.toFile) d.damage(chunks, file);
        file = assembleSoundFont(chunks);
        if (d.toFile) d.damage(chunks, file);
        auto font = SoundFont::loadMemory(file);
        ASSERT_FALSE(font.ok()) << d.what;
        EXPECT_EQ(font.error(), d.error) << d.what;
    }
}

TEST(SoundFontLoading, MissingFileAndEmptyInput) {
    auto missing = SoundFont::loadFile("/nonexistent/bank.sf2");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Cannot open SoundFont: /nonexistent/bank.sf2");
    auto empty = SoundFont::loadMemory({});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "not a SoundFont: no RIFF sfbk header");
}

}  // namespace
}  // namespace tavrin
