// The wavetable sequencer over a SoundFont of one looped constant sample, so
// that every note's onset and level show directly in the output.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/audio_event.h"
#include "audio/music_mix.h"
#include "audio/soundfont/soundfont.h"
#include "audio/synth_setup.h"
#include "audio/wavetable_sequencer.h"
#include "support/midi_writer.h"
#include "support/soundfont_writer.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::MidiTrackWriter;
using testing::songOf;

constexpr int sequencerRate = 44100;
constexpr double framesPerTick = 22.96875;  // 44100 Hz, 960 a quarter, 500000 µs a quarter

SoundFont constantFont() {
    testing::TestSoundFont testFont = testing::singleZoneFont(
        testing::constantSample(16384, 100), {{sf2::sampleModes, 1}, {sf2::attackVolEnv, -12000}, {sf2::releaseVolEnv, -12000}});
    auto font = SoundFont::loadMemory(testing::writeSoundFont(testFont));
    EXPECT_TRUE(font.ok());
    SoundFont result = std::move(font).value();
    setupSoundFontChannels(result, sequencerRate);
    return result;
}

class SequencerTest : public ::testing::Test {
protected:
    void SetUp() override {
        musicMix.musicVolume = 1.0f;
        musicMix.sceneLevel = 1.0f;
        musicMix.duckActive = false;
    }
    void TearDown() override { musicMix.musicVolume = 1.0f; }

    WavetableSequencer start(const MidiTrackWriter& track, std::uint16_t division = 960) {
        return initSequencer(songOf(track, division), &font, sequencerRate, stop.get(), request.get());
    }

    // Renders in calls of `chunk` frames until the song ends (at most `limit`
    // frames); the frames rendered while it went on.
    std::vector<float> renderAll(WavetableSequencer& sequencer, std::uint32_t chunk, std::size_t limit = 2'000'000) {
        std::vector<float> out;
        std::vector<float> block(std::size_t{chunk} * 2);
        while (out.size() / 2 < limit) {
            const bool more = renderSequencer(sequencer, block.data(), chunk);
            out.insert(out.end(), block.begin(), block.end());
            if (!more) break;
        }
        return out;
    }

    SoundFont font = constantFont();
    std::unique_ptr<AudioEvent> stop = createAudioEvent(true);
    std::unique_ptr<AudioEvent> request = createAudioEvent(true);
};

// First frame at or after `from` whose sample of `channel` is not silent.
std::size_t onset(const std::vector<float>& stereo, int channel, std::size_t from = 0) {
    for (std::size_t frame = from; frame < stereo.size() / 2; ++frame) {
        if (std::fabs(stereo[frame * 2 + channel]) > 1e-4f) return frame;
    }
    return stereo.size() / 2;
}

double peak(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
    double level = 0;
    for (std::size_t i = from * 2; i < to * 2 && i < stereo.size(); ++i) level = std::max(level, double(std::fabs(stereo[i])));
    return level;
}

TEST_F(SequencerTest, TicksBecomeFramesWithTheFractionCarried) {
    WavetableSequencer sequencer = start(MidiTrackWriter().noteOn(3, 0, 60, 127).endOfTrack(3));
    ASSERT_TRUE(sequencer.valid);
    EXPECT_DOUBLE_EQ(sequencer.samplesPerTick, framesPerTick);
    float frame[2];
    ASSERT_TRUE(renderSequencer(sequencer, frame, 1));
    // 3 ticks: 68.90625 frames, 68 owed before the note, 0.90625 carried.
    EXPECT_EQ(sequencer.samplesToEvent, 67u);
    EXPECT_DOUBLE_EQ(sequencer.remainder, 0.90625);
    std::vector<float> rest(2 * 67 + 2);
    ASSERT_TRUE(renderSequencer(sequencer, rest.data(), 68));
    // The note was sent at frame 68; its 3 ticks to the end: 0.90625 + 68.90625.
    EXPECT_EQ(sequencer.samplesToEvent, 69u - 1u);
    EXPECT_DOUBLE_EQ(sequencer.remainder, 0.8125);
}

TEST_F(SequencerTest, EventsLandOnTheirFramesWhateverTheChunks) {
    // Channel 0 hard left, channel 1 hard right: each side shows one note.
    const MidiTrackWriter track = MidiTrackWriter()
                                      .controller(0, 0, 10, 0)
                                      .controller(0, 1, 10, 127)
                                      .noteOn(0, 0, 60, 127)
                                      .noteOn(1000, 1, 60, 127)
                                      .tempo(0, 250000)
                                      .noteOff(100, 0, 60)
                                      .noteOff(0, 1, 60)
                                      .endOfTrack(10);
    for (const std::uint32_t chunk : {1u, 37u, 441u, 4096u}) {
        SoundFont fresh = constantFont();
        WavetableSequencer sequencer =
            initSequencer(songOf(track), &fresh, sequencerRate, stop.get(), request.get());
        const std::vector<float> out = renderAll(sequencer, chunk);
        const std::size_t left = onset(out, 0);
        const std::size_t right = onset(out, 1);
        // 1000 ticks: 22968.75 frames.
        EXPECT_EQ(right - left, 22968u) << chunk;
        // The song's time: 1000 ticks, then 100 and 10 at half the tick length.
        EXPECT_NEAR(static_cast<double>(sequencer.songFrames), 22968.75 + 1148.4375 + 10 * framesPerTick / 2, 1.0)
            << chunk;
        // The last call says where in it the song finished.
        const std::size_t calls = out.size() / 2 / chunk;
        EXPECT_EQ((calls - 1) * chunk + sequencer.framesBeforeFinish, sequencer.songFrames) << chunk;
    }
}

TEST_F(SequencerTest, SongLoopsFollowTheirCounts) {
    const double body = 10 * framesPerTick;
    struct Case {
        const char* what;
        MidiTrackWriter track;
        double passes;
    };
    const Case cases[] = {
        {"a loop counted 2 plays its section twice",
         MidiTrackWriter().controller(0, 0, 116, 2).noteOn(0, 0, 60, 127).controller(10, 0, 117, 127).endOfTrack(0), 2},
        {"a loop end below 64 ends the loop without a jump",
         MidiTrackWriter().controller(0, 0, 116, 0).controller(10, 0, 117, 10).endOfTrack(0), 1},
        {"a loop end with no loop is ignored", MidiTrackWriter().controller(10, 0, 117, 127).endOfTrack(0), 1},
        {"a fifth nested loop start is ignored; its end applies to the fourth",
         MidiTrackWriter()
             .controller(0, 0, 116, 3)
             .controller(0, 0, 116, 3)
             .controller(0, 0, 116, 3)
             .controller(0, 0, 116, 2)
             .controller(0, 0, 116, 5)
             .controller(10, 0, 117, 127)
             .endOfTrack(0),
         2},
        {"nested loops multiply",
         MidiTrackWriter()
             .controller(0, 0, 116, 3)
             .controller(0, 0, 116, 2)
             .controller(10, 0, 117, 127)
             .controller(0, 0, 117, 127)
             .endOfTrack(0),
         6},
        // A loop whose body takes no time is dispatched once more and then
        // ends; before, it spun without a frame until the pass was stopped.
        {"a timeless loop forever ends at once",
         MidiTrackWriter().controller(0, 0, 116, 0).noteOn(0, 0, 60, 127).controller(0, 0, 117, 127).endOfTrack(10), 1},
    };
    for (const Case& c : cases) {
        WavetableSequencer sequencer = start(c.track);
        const std::vector<float> out = renderAll(sequencer, 441);
        EXPECT_TRUE(sequencer.finished) << c.what;
        EXPECT_NEAR(static_cast<double>(sequencer.songFrames), c.passes * body, 1.0) << c.what;
        EXPECT_LE(sequencer.loopStack.size(), maxLoopDepth) << c.what;
    }
}

TEST_F(SequencerTest, LoopForeverPlaysUntilInterrupted) {
    for (AudioEvent* event : {stop.get(), request.get()}) {
        event->reset();
        WavetableSequencer sequencer =
            start(MidiTrackWriter().controller(0, 0, 116, 0).noteOn(0, 0, 60, 127).controller(100, 0, 117, 127).endOfTrack(0));
        std::vector<float> block(441 * 2);
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(renderSequencer(sequencer, block.data(), 441));
        EXPECT_GE(sequencer.songFrames, 2000u * 441u);
        EXPECT_GT(peak(block, 0, 441), 0.01);
        event->set();
        std::fill(block.begin(), block.end(), 1.0f);
        EXPECT_FALSE(renderSequencer(sequencer, block.data(), 441));
        EXPECT_EQ(sequencer.framesBeforeFinish, 0u) << "interrupted before its first frame";
        EXPECT_EQ(peak(block, 0, 441), 0.0) << "an interrupted pass renders silence";
        event->reset();
        EXPECT_FALSE(renderSequencer(sequencer, block.data(), 441)) << "a finished pass stays finished";
    }
}

TEST_F(SequencerTest, VolumeAndExpressionFollowTheirOwnCurve) {
    // Reference level: the note at full volume.
    WavetableSequencer reference = start(MidiTrackWriter().noteOn(0, 0, 60, 127).endOfTrack(2000));
    const double full = peak(renderAll(reference, 441), 2000, 20000);
    ASSERT_GT(full, 0.05);
    struct Case {
        const char* what;
        MidiTrackWriter controllers;
        double factor;
    };
    const double coarse100 = (127 + 100 * 128) / 16383.0;
    const Case cases[] = {
        // The low seven bits of 16383 stay: 12927 / 16383, squared.
        {"volume 100 on a fresh channel", MidiTrackWriter().controller(0, 0, 7, 100), coarse100 * coarse100},
        {"expression 100", MidiTrackWriter().controller(0, 0, 11, 100), coarse100 * coarse100},
        {"volume and expression 64",
         MidiTrackWriter().controller(0, 0, 7, 64).controller(0, 0, 11, 64),
         std::pow((127 + 64 * 128) / 16383.0, 4)},
        {"fine volume 0 after coarse 100",
         MidiTrackWriter().controller(0, 0, 7, 100).controller(0, 0, 39, 0),
         std::pow(12800 / 16383.0, 2)},
        {"reset all controllers restores both, at the next volume change",
         MidiTrackWriter().controller(0, 0, 7, 10).controller(0, 0, 121, 0).controller(0, 0, 11, 127), 1.0},
        {"volume 0", MidiTrackWriter().controller(0, 0, 7, 0), std::pow(127 / 16383.0, 2)},
    };
    for (const Case& c : cases) {
        MidiTrackWriter track = c.controllers;
        track.noteOn(0, 0, 60, 127).endOfTrack(2000);
        WavetableSequencer sequencer = start(track);
        const double level = peak(renderAll(sequencer, 441), 2000, 20000);
        EXPECT_NEAR(level / full, c.factor, 0.002) << c.what;
    }
}

TEST_F(SequencerTest, NotesTempoAndGain) {
    // Velocity 0 is a note off: the note stops within its release.
    WavetableSequencer off = start(MidiTrackWriter().noteOn(0, 0, 60, 127).noteOn(100, 0, 60, 0).endOfTrack(1000));
    const std::vector<float> out = renderAll(off, 441);
    EXPECT_GT(peak(out, 1000, 2000), 0.05);
    EXPECT_LT(peak(out, 100 * 22 + 400, 20000), 1e-4);

    // A tempo event of two data bytes and a tempo of 0 change nothing.
    WavetableSequencer tempos =
        start(MidiTrackWriter().raw(0, {0xFF, 0x51, 0x02, 0x01, 0x02}).raw(0, {0xFF, 0x51, 0x03, 0, 0, 0}).endOfTrack(100));
    renderAll(tempos, 441);
    EXPECT_EQ(tempos.tempo, 500000u);
    EXPECT_DOUBLE_EQ(tempos.samplesPerTick, framesPerTick);

    // The music volume is read at every chunk.
    musicMix.musicVolume = 0.0f;
    WavetableSequencer quiet = start(MidiTrackWriter().noteOn(0, 0, 60, 127).endOfTrack(1000));
    EXPECT_EQ(peak(renderAll(quiet, 441), 0, 30000), 0.0);
}

TEST_F(SequencerTest, UnplayableSongsAndBrokenData) {
    WavetableSequencer divisionZero = start(MidiTrackWriter().noteOn(0, 0, 60, 127).endOfTrack(10), 0);
    EXPECT_FALSE(divisionZero.valid);
    ::testing::internal::CaptureStderr();
    WavetableSequencer garbage =
        initSequencer(std::make_shared<const Bytes>(Bytes{1, 2, 3}), &font, sequencerRate, stop.get(), request.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Invalid MIDI header.\n");
    EXPECT_FALSE(garbage.valid);
    float frames[4] = {1, 1, 1, 1};
    EXPECT_FALSE(renderSequencer(garbage, frames, 2));
    EXPECT_EQ(frames[3], 0.0f);

    // Data without a running status, a missing data byte, a length past the
    // end: the pass ends where the data breaks off.
    for (const MidiTrackWriter& track : {MidiTrackWriter().noteOn(0, 0, 60, 127).raw(100, {0x40}),
                                         MidiTrackWriter().raw(0, {0x40, 0x40}),
                                         MidiTrackWriter().noteOn(0, 0, 60, 127).raw(100, {0x90, 0x40}),
                                         MidiTrackWriter().raw(100, {0xFF, 0x01, 0x7F, 'a'}),
                                         MidiTrackWriter().raw(100, {0xF0, 0x7F, 'a'})}) {
        WavetableSequencer sequencer = start(track);
        renderAll(sequencer, 441, 100000);
        EXPECT_TRUE(sequencer.finished);
        EXPECT_LE(sequencer.songFrames, static_cast<std::uint64_t>(100 * framesPerTick) + 1);
    }
}

}  // namespace
}  // namespace tavrin
