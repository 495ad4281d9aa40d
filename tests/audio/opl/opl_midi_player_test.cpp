// The OPL player on recording chips: what it writes to the chips, and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/opl/opl_midi_player.h"
#include "support/midi_writer.h"
#include "support/opl_recorder.h"
#include "support/opl_test_bank.h"

namespace tavrin {
namespace {

using testing::MidiTrackWriter;
using testing::midiFile;
using testing::OplRecorder;

constexpr int playerRate = 44100;

struct Rig {
    explicit Rig(std::shared_ptr<GenmidiBank> bank = testing::sineBank(), int chips = 1)
        : bank(bank), player(playerRate, recorder.factory(), bank) {
        EXPECT_TRUE(player.setNumChips(chips));
    }
    void open(const std::vector<std::uint8_t>& song) {
        const Status opened = player.openData(song);
        ASSERT_TRUE(opened.ok()) << opened.error();
    }
    // Renders `frames` frames in calls of `chunk` frames; returns the samples written.
    std::size_t render(std::size_t frames, std::size_t chunk = 1000) {
        std::vector<std::int16_t> buffer(chunk * 2);
        std::size_t written = 0;
        for (std::size_t done = 0; done < frames; done += chunk) {
            const std::size_t n = std::min(chunk, frames - done);
            written += static_cast<std::size_t>(player.play(static_cast<int>(n * 2), buffer.data()));
        }
        return written;
    }
    int chipCount() const { return player.numChips(); }
    testing::OplChannelView channel(int n) const {
        return recorder.channel(recorder.chipsMade() - chipCount() + n / 18, n % 18);
    }
    std::vector<int> keyedOn() const { return recorder.keyedOn(chipCount()); }

    OplRecorder recorder;
    std::shared_ptr<GenmidiBank> bank;
    OplMidiPlayer player;
};

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

TEST(OplMidiPlayerTiming, EveryKeyOnLandsOnItsEventsFrame) {
    // 480 ticks a quarter; tempo 0.5 s, then 0.3 s a quarter from tick 960.
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100)
        .noteOn(1, 1, 62, 100)       // 1 tick = 1/960 s: frame 45
        .noteOn(479, 2, 64, 100)     // 0.5 s: frame 22050
        .tempo(480, 300000)          // at 1 s
        .noteOn(0, 3, 65, 100)       // frame 44100
        .noteOn(7, 4, 67, 100)       // 1 s + 7 × 0.3/480 s = 1.004375 s: frame 44292.9 → 44292
        .endOfTrack(480);
    Rig rig;
    rig.open(midiFile(0, 480, {track}));
    // Odd call sizes: events inside a call still land on their frame.
    rig.render(80000, 777);
    const std::vector<std::uint64_t> expected = {0, 45, 22050, 44100, 44292};
    std::vector<std::uint64_t> frames;
    for (const auto& write : rig.recorder.keyOnWrites()) frames.push_back(write.frame);
    EXPECT_EQ(frames, expected);
}

TEST(OplMidiPlayerTiming, PlayEndsAtTheSongsEndAndStaysThere) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100).noteOff(960, 0, 60).endOfTrack(480);  // 1.5 s at 480 ticks, 0.5 s a quarter
    Rig rig;
    rig.open(midiFile(0, 480, {track}));
    EXPECT_DOUBLE_EQ(rig.player.totalTimeLength(), 66150.0 / playerRate);
    std::vector<std::int16_t> buffer(2 * 50000, 0x1234);
    EXPECT_EQ(rig.player.play(2 * 50000, buffer.data()), 2 * 50000);
    std::fill(buffer.begin(), buffer.end(), std::int16_t{0x1234});
    EXPECT_EQ(rig.player.play(2 * 50000, buffer.data()), 2 * 16150);
    EXPECT_TRUE(std::all_of(buffer.begin() + 2 * 16150, buffer.end(), [](std::int16_t s) { return s == 0; }))
        << "the part after the end is zeroed";
    std::fill(buffer.begin(), buffer.end(), std::int16_t{0x1234});
    EXPECT_EQ(rig.player.play(2 * 100, buffer.data()), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 200, [](std::int16_t s) { return s == 0; }));
    EXPECT_DOUBLE_EQ(rig.player.positionTell(), 66150.0 / playerRate);
    // Rewind plays it again.
    rig.player.positionRewind();
    EXPECT_EQ(rig.player.play(2 * 100, buffer.data()), 200);
}

TEST(OplMidiPlayerTiming, LoopControllersAreIgnoredSoTheSongEnds) {
    MidiTrackWriter track;
    track.controller(0, 0, 116, 0).controller(0, 0, 111, 0).noteOn(0, 0, 60, 100).controller(480, 0, 117, 127)
        .endOfTrack(0);
    Rig rig;
    rig.open(midiFile(0, 480, {track}));
    EXPECT_EQ(rig.render(playerRate * 2), 22050u * 2);
}

TEST(OplMidiPlayerTiming, ReleaseRendersTheChipsWithoutMovingTheSong) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100).endOfTrack(480);  // 0.5 s, the note still held
    Rig rig;
    rig.open(midiFile(0, 480, {track}));
    EXPECT_EQ(rig.render(playerRate), 22050u * 2);
    const std::size_t writes = rig.recorder.writes().size();
    rig.player.panic();
    EXPECT_TRUE(rig.keyedOn().empty()) << "the panic keys the note off";
    std::vector<std::int16_t> buffer(2 * 1000, 0x1234);
    rig.player.renderRelease(buffer.data(), 1000);
    // The chips ran on (the recorder's chip generates silence), no event was
    // played and the song stays at its end.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(rig.recorder.writes().size(), writes + 1) << "only the key-off";
    EXPECT_DOUBLE_EQ(rig.player.positionTell(), 0.5);
    EXPECT_EQ(rig.player.play(200, buffer.data()), 0);
}

TEST(OplMidiPlayerTiming, RestartPlaysTheSongAgainOnTheSameChips) {
    MidiTrackWriter track;
    track.program(0, 0, 1).controller(0, 0, 7, 50).noteOn(0, 0, 60, 100).noteOn(240, 1, 64, 100).endOfTrack(240);
    Rig rig;
    rig.open(midiFile(0, 480, {track}));
    EXPECT_EQ(rig.render(22050), 22050u * 2);
    const int chips = rig.recorder.chipsMade();
    const std::vector<int> sounding = rig.keyedOn();
    ASSERT_EQ(sounding.size(), 2u);
    rig.player.restartSong();
    EXPECT_EQ(rig.recorder.chipsMade(), chips) << "no chip is made anew";
    EXPECT_TRUE(rig.keyedOn().empty()) << "the held notes are released, to ring on";
    EXPECT_DOUBLE_EQ(rig.player.positionTell(), 0.0);
    // The first round's events again, from frame 0 of the second: the first
    // note at once, on a free channel while the released ones decay.
    const std::size_t before = rig.recorder.keyOnWrites().size();
    EXPECT_EQ(rig.render(100), 200u);
    const std::vector<testing::OplWrite> keyOns = rig.recorder.keyOnWrites();
    ASSERT_EQ(keyOns.size(), before + 1);
    EXPECT_EQ(keyOns.back().frame, 22050u) << "the chip's frame count runs on";
    EXPECT_EQ(rig.keyedOn().size(), 1u);
    EXPECT_EQ(std::find(sounding.begin(), sounding.end(), rig.keyedOn()[0]), sounding.end())
        << "a channel that was not releasing";
    EXPECT_EQ(rig.render(22050), (22050u - 100) * 2);
}

TEST(OplMidiPlayerTiming, WithoutASongPlayWritesSilenceAndReturnsZero) {
    Rig rig;
    std::vector<std::int16_t> buffer(64, 7);
    EXPECT_EQ(rig.player.play(64, buffer.data()), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t s) { return s == 0; }));
    const Status failed = rig.player.openData(std::vector<std::uint8_t>{'M', 'T', 'h', 'd'});
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(rig.player.hasSong());
    EXPECT_EQ(rig.player.play(64, buffer.data()), 0);
}

TEST(OplMidiPlayerSeek, SeekAndTellAgreeOverTempoChanges) {
    // Tempos 0.5, 0.25 and 1 s a quarter, 96 ticks a quarter; a note every 48 ticks.
    MidiTrackWriter track;
    track.tempo(0, 500000);
    for (int i = 0; i < 8; ++i) track.noteOn(i == 0 ? 0 : 48, 0, 60 + i, 100);
    track.tempo(0, 250000);
    for (int i = 0; i < 8; ++i) track.noteOn(48, 0, 70 + i, 100);
    track.tempo(0, 1000000);
    for (int i = 0; i < 8; ++i) track.noteOn(48, 0, 80 + i, 100);
    track.endOfTrack(48);
    Rig rig;
    rig.open(midiFile(0, 96, {track}));
    // Ticks 0-336 at 0.5 s, 336-720 at 0.25 s, 720-1152 at 1 s a quarter.
    EXPECT_NEAR(rig.player.totalTimeLength(), 1.75 + 1.0 + 4.5, 0.001);
    for (double target : {0.0, 0.3, 1.76, 2.5, 3.3, 5.0, 6.9}) {
        rig.player.positionSeek(target);
        EXPECT_NEAR(rig.player.positionTell(), target, 0.010) << target;
        rig.render(441);
        EXPECT_NEAR(rig.player.positionTell(), target + 0.01, 0.010) << target;
    }
    rig.player.positionSeek(-4);
    EXPECT_DOUBLE_EQ(rig.player.positionTell(), 0.0);
    rig.player.positionSeek(1e9);
    EXPECT_DOUBLE_EQ(rig.player.positionTell(), rig.player.totalTimeLength());
    EXPECT_EQ(rig.render(100), 0u);
}

TEST(OplMidiPlayerSeek, SeekKeepsProgramsAndControllersButSoundsNoNote) {
    auto bank = testing::sineBank();
    bank->instruments[20].voices[0].carrier.attack = 0xA5;  // tells program 20 from the others
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100)
        .program(10, 0, 20)
        .controller(0, 0, 7, 64)
        .controller(0, 0, 10, 0)
        .noteOn(960, 0, 62, 127)
        .endOfTrack(96);
    Rig rig(bank);
    rig.open(midiFile(0, 96, {track}));
    rig.player.positionSeek(1.0);
    rig.render(441);
    EXPECT_TRUE(rig.keyedOn().empty()) << "the note before the target is not played";
    rig.render(playerRate * 5);
    ASSERT_EQ(rig.keyedOn(), std::vector<int>{0});
    const auto view = rig.channel(0);
    EXPECT_EQ(view.carrierAttack, 0xA5);
    EXPECT_EQ(view.feedback & 0x30, 0x10) << "pan 0 is left";
    EXPECT_EQ(view.carrierLevel & 0x3F, 16) << "volume 64 is 11.9 dB: 16 steps";
}

struct OplPitchCase {
    const char* what;
    int key;
    int noteOffset;
    int bendRange;  // semitones, set by RPN 0 when not 2
    int bend;       // 0-16383
    double expectedNote;
};

TEST(OplMidiPlayerPitch, FrequencyRegistersFollowNotesOffsetsAndBends) {
    const OplPitchCase cases[] = {
        {"A4", 69, 0, 2, 8192, 69},
        {"middle C", 60, 0, 2, 8192, 60},
        {"low note", 24, 0, 2, 8192, 24},
        {"high note", 108, 0, 2, 8192, 108},
        {"offset down an octave", 60, -12, 2, 8192, 48},
        {"offset up a fifth", 60, 7, 2, 8192, 67},
        {"bend full up, default range", 60, 0, 2, 16383, 62 - 2.0 / 8192},
        {"bend full down", 60, 0, 2, 0, 58},
        {"bend half up", 60, 0, 2, 12288, 61},
        {"range 12, full up", 60, 0, 12, 16383, 72 - 12.0 / 8192},
        {"range 12, quarter down", 60, 0, 12, 6144, 57},
        {"range 12 with offset", 64, 5, 12, 10240, 72},
    };
    for (const OplPitchCase& c : cases) {
        auto bank = testing::sineBank();
        bank->instruments[0].voices[0].noteOffset = static_cast<std::int16_t>(c.noteOffset);
        MidiTrackWriter track;
        if (c.bendRange != 2) track.bendRange(0, 0, c.bendRange);
        track.bend(0, 0, c.bend).noteOn(0, 0, c.key, 100).endOfTrack(96);
        Rig rig(bank);
        rig.open(midiFile(0, 96, {track}));
        rig.render(100);
        const auto view = rig.channel(0);
        ASSERT_TRUE(view.keyOn) << c.what;
        const double hz = opl::frequencyOf(view.frequency);
        EXPECT_NEAR(hz / noteHz(c.expectedNote), 1.0, 0.002) << c.what << ": " << hz << " Hz";
    }
}

TEST(OplMidiPlayerPitch, BendMovesSoundingNotesAndResetControllersCentresIt) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100).bend(10, 0, 16383).controller(10, 0, 121, 0).endOfTrack(10);
    Rig rig;
    rig.open(midiFile(0, 96, {track}));
    const int framesPerTick = playerRate / 192;  // 0.5 s a quarter, 96 ticks
    rig.render(static_cast<std::size_t>(framesPerTick * 15));
    EXPECT_NEAR(opl::frequencyOf(rig.channel(0).frequency) / noteHz(62), 1.0, 0.002);
    rig.render(static_cast<std::size_t>(framesPerTick * 10));
    EXPECT_NEAR(opl::frequencyOf(rig.channel(0).frequency) / noteHz(60), 1.0, 0.002);
    EXPECT_TRUE(rig.channel(0).keyOn);
}

TEST(OplMidiPlayerPitch, FixedPitchInstrumentsIgnoreTheKeyAndTheOffset) {
    auto bank = testing::sineBank();
    GenmidiInstrument& drum = bank->instruments[128 + 40 - 35];
    drum.flags = GenmidiInstrument::fixedPitch;
    drum.fixedNote = 50;
    drum.voices[0].noteOffset = 12;
    MidiTrackWriter track;
    track.noteOn(0, 9, 40, 100).endOfTrack(96);
    Rig rig(bank);
    rig.open(midiFile(0, 96, {track}));
    rig.render(100);
    EXPECT_NEAR(opl::frequencyOf(rig.channel(0).frequency) / noteHz(50), 1.0, 0.002);
}

TEST(OplMidiPlayerVoices, DoubleVoiceTakesTwoChannelsTheSecondFineTuned) {
    auto bank = testing::sineBank();
    GenmidiInstrument& organ = bank->instruments[16];
    organ.flags = GenmidiInstrument::doubleVoice;
    organ.fineTuning = 128 + 32;  // half a semitone up
    organ.voices[1].carrier.attack = 0xB7;
    MidiTrackWriter track;
    track.program(0, 0, 16).noteOn(0, 0, 60, 100).endOfTrack(96);
    Rig rig(bank);
    rig.open(midiFile(0, 96, {track}));
    rig.render(100);
    ASSERT_EQ(rig.keyedOn(), (std::vector<int>{0, 1}));
    EXPECT_NEAR(opl::frequencyOf(rig.channel(0).frequency) / noteHz(60), 1.0, 0.002);
    EXPECT_NEAR(opl::frequencyOf(rig.channel(1).frequency) / noteHz(60.5), 1.0, 0.002);
    EXPECT_EQ(rig.channel(1).carrierAttack, 0xB7);
}

TEST(OplMidiPlayerVoices, FreeThenLongestReleasedThenOldestHeld) {
    // One chip: 18 channels. Notes 0-17 fill it; 2 and 5 are released (2 first);
    // the next two notes take 2 then 5; a third takes the oldest held, channel 0.
    MidiTrackWriter base;
    for (int i = 0; i < 18; ++i) base.noteOn(i == 0 ? 0 : 1, i % 9, 40 + i, 100);
    base.noteOff(1, 2, 42).noteOff(1, 5, 45);
    base.noteOn(1, 0, 90, 100);
    MidiTrackWriter track = base;
    Rig rig;
    rig.open(midiFile(0, 96, {track.endOfTrack(96)}));
    rig.render(playerRate / 2);
    EXPECT_NEAR(opl::frequencyOf(rig.channel(2).frequency) / noteHz(90), 1.0, 0.002);
    EXPECT_FALSE(rig.channel(5).keyOn);

    MidiTrackWriter more = base;
    more.noteOn(1, 0, 91, 100).noteOn(1, 0, 92, 100);
    Rig rig2;
    rig2.open(midiFile(0, 96, {more.endOfTrack(96)}));
    rig2.render(playerRate / 2);
    EXPECT_NEAR(opl::frequencyOf(rig2.channel(5).frequency) / noteHz(91), 1.0, 0.002);
    EXPECT_NEAR(opl::frequencyOf(rig2.channel(0).frequency) / noteHz(92), 1.0, 0.002);
    EXPECT_EQ(rig2.keyedOn().size(), 18u);
}

TEST(OplMidiPlayerVoices, TwoChipsGiveThirtySixChannels) {
    MidiTrackWriter track;
    for (int i = 0; i < 40; ++i) track.noteOn(0, i % 9, 30 + i, 100);
    Rig one(testing::sineBank(), 1);
    one.open(midiFile(0, 96, {track.endOfTrack(96)}));
    one.render(100);
    EXPECT_EQ(one.keyedOn().size(), 18u);
    Rig two(testing::sineBank(), 2);
    two.open(midiFile(0, 96, {track}));
    two.render(100);
    EXPECT_EQ(two.keyedOn().size(), 36u);
    // The second register set (0x100-0x1FF) of each chip carries channels 9-17.
    EXPECT_TRUE(two.recorder.channel(two.recorder.chipsMade() - 1, 17).keyOn);
}

TEST(OplMidiPlayerVoices, PercussionChannelPlaysKeys35To81AndIgnoresPrograms) {
    auto bank = testing::sineBank();
    for (int key = 35; key <= 81; ++key) {
        bank->instruments[static_cast<std::size_t>(128 + key - 35)].voices[0].carrier.attack =
            static_cast<std::uint8_t>(key);
    }
    MidiTrackWriter track;
    track.program(0, 9, 3).noteOn(0, 9, 34, 100).noteOn(0, 9, 82, 100).noteOn(0, 9, 35, 100).noteOn(0, 9, 81, 100)
        .noteOn(0, 9, 60, 100);
    Rig rig(bank);
    rig.open(midiFile(0, 96, {track.endOfTrack(96)}));
    rig.render(100);
    ASSERT_EQ(rig.keyedOn().size(), 3u);
    EXPECT_EQ(rig.channel(0).carrierAttack, 35);
    EXPECT_EQ(rig.channel(1).carrierAttack, 81);
    EXPECT_EQ(rig.channel(2).carrierAttack, 60);
}

TEST(OplMidiPlayerVoices, SustainHoldsReleasedNotesUntilThePedalLifts) {
    MidiTrackWriter track;
    track.controller(0, 0, 64, 127).noteOn(0, 0, 60, 100).noteOff(10, 0, 60).noteOn(0, 1, 62, 100)
        .noteOff(10, 1, 62).controller(10, 0, 64, 0).endOfTrack(10);
    Rig rig;
    rig.open(midiFile(0, 96, {track}));
    const int framesPerTick = playerRate / 192;
    rig.render(static_cast<std::size_t>(framesPerTick * 25));
    EXPECT_EQ(rig.keyedOn(), std::vector<int>{0}) << "channel 1 has no pedal; channel 0's note is held";
    rig.render(static_cast<std::size_t>(framesPerTick * 10));
    EXPECT_TRUE(rig.keyedOn().empty());
}

TEST(OplMidiPlayerVoices, AllNotesOffReleasesTheChannelOnly) {
    MidiTrackWriter track;
    track.noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOn(0, 1, 67, 100).controller(10, 0, 123, 0).endOfTrack(10);
    Rig rig;
    rig.open(midiFile(0, 96, {track}));
    rig.render(playerRate / 2);
    EXPECT_EQ(rig.keyedOn(), std::vector<int>{2});
    rig.player.panic();
    EXPECT_TRUE(rig.keyedOn().empty());
}

TEST(OplMidiPlayerMix, PanControllerSetsTheOutputBits) {
    struct Case {
        int pan;
        std::uint8_t bits;
    };
    const Case cases[] = {{0, 0x10}, {42, 0x10}, {43, 0x30}, {64, 0x30}, {84, 0x30}, {85, 0x20}, {127, 0x20}};
    for (const Case& c : cases) {
        auto bank = testing::sineBank();
        bank->instruments[0].voices[0].feedback = 0x0B;
        MidiTrackWriter track;
        track.noteOn(0, 0, 60, 100).controller(10, 0, 10, c.pan).endOfTrack(10);
        Rig rig(bank);
        rig.open(midiFile(0, 96, {track}));
        rig.render(playerRate / 2);
        EXPECT_EQ(rig.channel(0).feedback, 0x0B | c.bits) << "pan " << c.pan;
    }
}

struct LevelCase {
    int velocity, volume, expression;
    std::uint8_t instrumentLevel;
    bool additive;
    int carrier, modulator;
};

TEST(OplMidiPlayerMix, VolumeCurveLowersTheCarrierAndTheModulatorOfAdditiveVoices) {
    const LevelCase cases[] = {
        {127, 127, 127, 0, false, 0, 0x3F},
        {100, 127, 127, 0, false, 6, 0x3F},
        {100, 100, 127, 10, false, 21, 0x3F},
        {127, 64, 64, 0, false, 32, 0x3F},
        {1, 127, 127, 0, false, 63, 0x3F},   // clamped
        {100, 100, 127, 4, true, 15, 0x3F},  // the modulator is clamped too
        {127, 127, 127, 5, true, 5, 0x3F},
    };
    for (const LevelCase& c : cases) {
        auto bank = testing::sineBank();
        GenmidiVoice& voice = bank->instruments[0].voices[0];
        voice.carrier.level = c.instrumentLevel;
        voice.carrier.scale = 0x40;
        voice.feedback = c.additive ? 0x01 : 0x00;
        if (c.additive) voice.modulator.level = 0x3F;
        MidiTrackWriter track;
        track.controller(0, 0, 7, c.volume).controller(0, 0, 11, c.expression).noteOn(0, 0, 60, c.velocity)
            .endOfTrack(10);
        Rig rig(bank);
        rig.open(midiFile(0, 96, {track}));
        rig.render(100);
        EXPECT_EQ(rig.channel(0).carrierLevel, 0x40 | c.carrier)
            << c.velocity << "/" << c.volume << "/" << c.expression;
        EXPECT_EQ(rig.channel(0).modulatorLevel & 0x3F, c.modulator);
    }
}

TEST(OplMidiPlayerMix, AdditiveModulatorFollowsTheVolumeAndFmModulatorKeepsItsLevel) {
    for (bool additive : {false, true}) {
        auto bank = testing::sineBank();
        GenmidiVoice& voice = bank->instruments[0].voices[0];
        voice.modulator.level = 10;
        voice.feedback = additive ? 0x01 : 0x00;
        MidiTrackWriter track;
        track.noteOn(0, 0, 60, 127).controller(10, 0, 7, 64).endOfTrack(10);
        Rig rig(bank);
        rig.open(midiFile(0, 96, {track}));
        rig.render(playerRate / 2);
        EXPECT_EQ(rig.channel(0).carrierLevel, 16 + 0);
        EXPECT_EQ(rig.channel(0).modulatorLevel, additive ? 26 : 10);
    }
}

TEST(OplMidiPlayerSettings, RefusedValuesKeepThePreviousOnes) {
    Rig rig;
    OplMidiPlayer& p = rig.player;
    EXPECT_TRUE(p.setBank(0));
    for (int bank : {1, 14, 78, 200, -1}) EXPECT_FALSE(p.setBank(bank)) << bank;
    EXPECT_EQ(p.bank(), 0);
    EXPECT_TRUE(p.switchEmulator(3));
    EXPECT_FALSE(p.switchEmulator(9));
    EXPECT_EQ(p.emulator(), 3);
    EXPECT_TRUE(p.setNumChips(2));
    EXPECT_FALSE(p.setNumChips(3));
    EXPECT_FALSE(p.setNumChips(0));
    EXPECT_EQ(p.numChips(), 2);
    EXPECT_TRUE(p.setVolumeRangeModel(8));
    EXPECT_FALSE(p.setVolumeRangeModel(2));
    EXPECT_EQ(p.volumeRangeModel(), 8);
    EXPECT_TRUE(p.setNumFourOpsChn(6));
    EXPECT_FALSE(p.setNumFourOpsChn(13));
    EXPECT_EQ(p.numFourOpsChn(), 6);
    EXPECT_TRUE(p.setNumChips(1));
    EXPECT_TRUE(p.setNumFourOpsChn(0));
    EXPECT_FALSE(p.setNumFourOpsChn(7));
}

TEST(OplMidiPlayerSettings, ChipsStartInOpl3ModeWithoutFourOperatorPairs) {
    Rig rig(testing::sineBank(), 2);
    rig.player.reset();
    ASSERT_GE(rig.recorder.chipsMade(), 2);
    for (int chip = rig.recorder.chipsMade() - 2; chip < rig.recorder.chipsMade(); ++chip) {
        EXPECT_EQ(rig.recorder.registers(chip)[0x105], 0x01);
        EXPECT_EQ(rig.recorder.registers(chip)[0x104], 0x00);
    }
}

}  // namespace
}  // namespace tavrin
