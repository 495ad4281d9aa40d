// The music's sample gains: OPL samples × 6 × the music volume, clamped;
// SoundFont samples × the gain, unclamped.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/music_mix.h"
#include "audio/music_stream.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/soundfont/soundfont.h"
#include "audio/synth_setup.h"
#include "support/midi_writer.h"
#include "support/opl_test_bank.h"
#include "support/soundfont_writer.h"

namespace tavrin {
namespace {

// A chip whose output is one value on both sides, whatever it is told.
class ConstantChip final : public OplChip {
public:
    explicit ConstantChip(std::int16_t value) : value_(value) {}
    void writeRegister(std::uint16_t, std::uint8_t) override {}
    void generate(std::int16_t* out, std::size_t frames) override { std::fill(out, out + frames * 2, value_); }

private:
    std::int16_t value_;
};

// A player of one constant chip (its output taken a third by the player)
// over a song of `frames` frames at 44100 Hz.
std::unique_ptr<OplMidiPlayer> constantPlayer(std::int16_t chipValue, int songMs) {
    auto player = std::make_unique<OplMidiPlayer>(
        44100, [chipValue](int) { return std::make_unique<ConstantChip>(chipValue); }, testing::sineBank());
    player->setNumChips(1);
    player->reset();
    // 1000 ticks a quarter at 0.5 s a quarter: 2 ticks a millisecond.
    const auto song = testing::midiFile(0, 1000, {testing::MidiTrackWriter().endOfTrack(songMs * 2)});
    EXPECT_TRUE(player->openData(song).ok());
    return player;
}

class MusicGainTest : public ::testing::Test {
protected:
    void TearDown() override {
        musicMix.musicVolume = 1.0f;
        musicMix.sceneLevel = 1.0f;
    }
};

TEST_F(MusicGainTest, OplSamplesAreAmplifiedSixfoldAndClamped) {
    struct Case {
        std::int16_t chip;  // the player gives a third of it
        float volume;
        std::int16_t expected;
    };
    const Case cases[] = {
        {18000, 1.0f, 32767},   // 6000 → clamped
        {-18000, 1.0f, -32768}, // -6000 → clamped
        {3000, 1.0f, 6000},     // 1000 → 6000
        {-3000, 0.5f, -3000},   // -1000 × 3
        {3000, 0.0f, 0},        // silent, while the player goes on
        {7, 0.1f, 1},           // 2 × 0.6 = 1.2 → toward zero
        {-7, 0.1f, -1},
    };
    for (const Case& c : cases) {
        musicMix.musicVolume = c.volume;
        auto player = constantPlayer(c.chip, 1000);
        std::vector<std::int16_t> buffer(2 * 441, 0x1234);
        EXPECT_EQ(renderOplSamples(*player, buffer.data(), 441), 882);
        EXPECT_EQ(buffer.front(), c.expected) << c.chip << " at " << c.volume;
        EXPECT_EQ(buffer.back(), c.expected) << c.chip << " at " << c.volume;
        EXPECT_NEAR(player->positionTell(), 0.01, 1e-9) << "the player advances whatever the volume";
    }
}

TEST_F(MusicGainTest, TheLastOplBufferIsSilentAfterTheSong) {
    auto player = constantPlayer(3000, 5);  // 220.5 frames of song
    std::vector<std::int16_t> buffer(2 * 441, 0x1234);
    const int produced = renderOplSamples(*player, buffer.data(), 441);
    ASSERT_GT(produced, 0);
    ASSERT_LT(produced, 882);
    for (int i = 0; i < produced; ++i) ASSERT_EQ(buffer[static_cast<std::size_t>(i)], 6000) << i;
    for (std::size_t i = static_cast<std::size_t>(produced); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << i;
    std::fill(buffer.begin(), buffer.end(), 0x1234);
    EXPECT_EQ(renderOplSamples(*player, buffer.data(), 441), 0);
    EXPECT_EQ(*std::max_element(buffer.begin(), buffer.end()), 0);
}

TEST_F(MusicGainTest, SoundFontSamplesAreScaledWithoutClamping) {
    testing::TestSoundFont testFont = testing::singleZoneFont(testing::constantSample(32767, 100),
                                                    {{sf2::sampleModes, 1}, {sf2::attackVolEnv, -12000}});
    auto loaded = SoundFont::loadMemory(testing::writeSoundFont(testFont));
    ASSERT_TRUE(loaded.ok());
    SoundFont font = std::move(loaded).value();
    setupSoundFontChannels(font, 44100);
    SoundFont copy = font.copy();
    font.channelNoteOn(0, 60, 1.0f);
    copy.channelNoteOn(0, 60, 1.0f);
    std::vector<float> plain(2 * 2000), scaled(2 * 2000);
    renderSoundFontScaled(font, plain.data(), 2000, 1.0f);
    renderSoundFontScaled(copy, scaled.data(), 2000, 4.0f);
    ASSERT_GT(plain[3000], 0.3f);
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_FLOAT_EQ(scaled[i], plain[i] * 4.0f) << i;
    EXPECT_GT(*std::max_element(scaled.begin(), scaled.end()), 1.0f) << "values beyond 1 stay";
    renderSoundFontScaled(font, plain.data(), 2000, 0.0f);
    EXPECT_EQ(*std::max_element(plain.begin(), plain.end()), 0.0f);
}

}  // namespace
}  // namespace tavrin
