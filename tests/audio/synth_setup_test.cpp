// The synthesizers' set-up: which SoundFont the wavetable back end gets and
// its channel layout, and the OPL player's layout by music mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/synth_setup.h"
#include "support/archive_fixtures.h"
#include "support/midi_writer.h"
#include "support/soundfont_writer.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A SoundFont of one preset whose sample is `value` everywhere, so fonts can
// be told apart by their output.
Bytes constantFontBytes(std::int16_t value) {
    return testing::writeSoundFont(testing::singleZoneFont(testing::constantSample(value, 100),
                                                           {{sf2::sampleModes, 1}, {sf2::attackVolEnv, -12000}}));
}

const Bytes& embeddedBytes() {
    static const Bytes bytes = constantFontBytes(8000);
    return bytes;
}

int embeddedReads = 0;
EmbeddedResource::Status embeddedStatus = EmbeddedResource::Status::found;
const Bytes* embeddedData = nullptr;

EmbeddedResource testResource() {
    ++embeddedReads;
    EmbeddedResource resource;
    resource.status = embeddedStatus;
    if (embeddedStatus == EmbeddedResource::Status::found) resource.data = *embeddedData;
    return resource;
}

// The level a note on channel 0 reaches through the font (both sides).
float levelOf(SoundFont& font) {
    setupSoundFontChannels(font, 44100);
    font.channelNoteOn(0, 60, 1.0f);
    std::vector<float> out(2 * 1000);
    font.renderFloat(out.data(), 1000, false);
    EXPECT_FLOAT_EQ(out[1800], out[1801]) << "channels are panned to the centre";
    return out[1800];
}

class SynthSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        embeddedReads = 0;
        embeddedStatus = EmbeddedResource::Status::found;
        embeddedData = &embeddedBytes();
        embeddedSoundFontReader = &testResource;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        // A file by the default's name that is no SoundFont: reading it would fail.
        testing::writeFileText(folder_ / "default.sf2", "not a SoundFont");
        testing::writeFileBytes(folder_ / "other.sf2", constantFontBytes(2000));
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        embeddedSoundFontReader = &readEmbeddedSoundFontResource;
        std::lock_guard lock(sharedSoundFont.mutex);
        sharedSoundFont.soundFont.reset();
    }

    float embeddedLevel() {
        auto font = SoundFont::loadMemory(embeddedBytes());
        return levelOf(font.value());
    }

    testing::TempDir folder_{"tavrin-synth-setup"};
    std::filesystem::path previous_;
};

TEST_F(SynthSetupTest, SoundFontSettingPicksTheFile) {
    struct Case {
        std::string setting;
        bool embedded;
        std::string error;
    };
    const Case cases[] = {
        {"", true, ""},
        {"default.sf2", true, ""},
        {"other.sf2", false, ""},
        {"missing.sf2", true, "WARNING: Cannot load configured SoundFont 'missing.sf2'; using the embedded default.\n"},
        {"./default.sf2", true,
         "WARNING: Cannot load configured SoundFont './default.sf2'; using the embedded default.\n"},
    };
    const float embedded = embeddedLevel();
    for (const Case& c : cases) {
        embeddedReads = 0;
        ::testing::internal::CaptureStderr();
        std::optional<SoundFont> font = loadSoundFont(c.setting);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.setting;
        ASSERT_TRUE(font) << c.setting;
        EXPECT_EQ(embeddedReads, c.embedded ? 1 : 0) << c.setting;
        const float level = levelOf(*font);
        if (c.embedded) {
            EXPECT_FLOAT_EQ(level, embedded) << c.setting;
        } else {
            EXPECT_NEAR(level, embedded / 4, 1e-4) << c.setting;
        }
    }
}

TEST_F(SynthSetupTest, EmbeddedSoundFontErrors) {
    const Bytes garbage = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'x', 'x', 'x', 'x'};
    struct Case {
        EmbeddedResource::Status status;
        const Bytes* data;
        std::string error;
        bool loads;
    };
    const Bytes empty;
    const Case cases[] = {
        {EmbeddedResource::Status::found, &embeddedBytes(), "", true},
        {EmbeddedResource::Status::missing, nullptr, "ERROR: Embedded default SoundFont resource is missing.\n", false},
        {EmbeddedResource::Status::invalidSize, nullptr,
         "ERROR: Embedded default SoundFont resource has an invalid size.\n", false},
        {EmbeddedResource::Status::found, &empty, "ERROR: Embedded default SoundFont resource has an invalid size.\n",
         false},
        {EmbeddedResource::Status::unreadable, nullptr, "ERROR: Embedded default SoundFont resource cannot be read.\n",
         false},
        // Not a usable SoundFont: nothing more is said.
        {EmbeddedResource::Status::found, &garbage, "", false},
    };
    for (const Case& c : cases) {
        embeddedStatus = c.status;
        embeddedData = c.data;
        ::testing::internal::CaptureStderr();
        const std::optional<SoundFont> font = embeddedSoundFont();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(font.has_value(), c.loads) << c.error;
    }
}

TEST_F(SynthSetupTest, CopiesShareTheLoadedSoundFont) {
    // Without a shared SoundFont a copy is a load of the setting.
    std::optional<SoundFont> loaded = copySharedSoundFont("other.sf2");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(embeddedReads, 0);
    {
        std::lock_guard lock(sharedSoundFont.mutex);
        sharedSoundFont.soundFont = SoundFont::loadMemory(embeddedBytes()).value();
    }
    std::optional<SoundFont> copy = copySharedSoundFont("other.sf2");
    ASSERT_TRUE(copy);
    EXPECT_EQ(&copy->data(), &sharedSoundFont.soundFont->data()) << "the samples are shared, not loaded again";
    EXPECT_EQ(embeddedReads, 0);
}

TEST(SoundFontChannels, GeneralMidiLayout) {
    auto loaded = SoundFont::loadFile(TAVRIN_DEFAULT_SOUNDFONT_FILE);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    SoundFont font = std::move(loaded).value();
    setupSoundFontChannels(font, 48000);
    EXPECT_EQ(font.sampleRate(), 48000);
    const int piano = font.findPreset(0, 0);
    const int drums = font.findPreset(128, 0);
    ASSERT_GE(piano, 0);
    ASSERT_GE(drums, 0);
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(font.channelPreset(channel), channel == 9 ? drums : piano) << channel;
    }
}

TEST(OplSetup, LayoutByMode) {
    struct Case {
        std::string mode;
        int chips;
        int fourOperatorChannels;
    };
    const Case cases[] = {
        {"opl2", 1, 0}, {"opl", 1, 0}, {"dual_opl2", 2, 0}, {"opl3", 2, 6},
        {"OPL3", 2, 6}, {"", 2, 6},    {"wavetable", 2, 6},
    };
    for (const Case& c : cases) {
        OplMidiPlayer player(44100);
        player.setNumChips(1);
        player.setVolumeRangeModel(0);
        configureOpl(player, MusicSettings{c.mode, 0, ""});
        EXPECT_EQ(player.numChips(), c.chips) << c.mode;
        EXPECT_EQ(player.numFourOpsChn(), c.fourOperatorChannels) << c.mode;
        EXPECT_EQ(player.emulator(), 3) << c.mode;
        EXPECT_EQ(player.volumeRangeModel(), OplMidiPlayer::volumeModelAil) << c.mode;
    }
}

TEST(OplSetup, RefusedBankKeepsTheOneBefore) {
    // A note rendered after a set-up with bank 0 and after set-ups with banks
    // the player refuses: the same instrument sounds.
    const auto song = testing::midiFile(
        0, 480, {testing::MidiTrackWriter().program(0, 0, 40).noteOn(0, 0, 69, 100).endOfTrack(480)});
    const auto render = [&song](std::int64_t bank) {
        OplMidiPlayer player(44100);
        configureOpl(player, MusicSettings{"opl3", bank, ""});
        EXPECT_TRUE(player.openData(song).ok());
        std::vector<std::int16_t> out(2 * 8000);
        player.play(static_cast<int>(out.size()), out.data());
        return out;
    };
    const std::vector<std::int16_t> bank0 = render(0);
    ASSERT_NE(*std::max_element(bank0.begin(), bank0.end()), 0);
    for (const std::int64_t bank : {std::int64_t{200}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_EQ(render(bank), bank0) << bank;
    }
}

}  // namespace
}  // namespace tavrin
