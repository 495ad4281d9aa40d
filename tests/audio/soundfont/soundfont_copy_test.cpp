// Copies of a SoundFont: their own voices and channels over one shared bank.
#include "soundfont_test_support.h"
#include "support/soundfont_threads.h"

namespace tavrin {
namespace {

using namespace sftest;

TEST(SoundFontCopies, ShareTheBankAndPlayOnTheirOwn) {
    SoundFont original = load(testing::singleZoneFont(sine440(), {{sf2::sampleModes, 1}}));
    original.setOutput(SoundFont::OutputMode::stereoInterleaved, 22050, -3);
    SoundFont copy = original.copy();
    EXPECT_EQ(&copy.data(), &original.data()) << "no sample is copied";
    EXPECT_EQ(copy.data().pcm.data(), original.data().pcm.data());
    EXPECT_EQ(copy.sampleRate(), 22050) << "the output settings come along";
    copy.setOutput(SoundFont::OutputMode::stereoInterleaved, 22050, -3);
    copy.channelSetPresetNumber(0, 0, false);
    copy.channelNoteOn(0, 69, 1.0f);
    const auto fromCopy = render(copy, 1000);
    const auto fromOriginal = render(original, 1000);
    EXPECT_GT(testing::rms(fromCopy), 0.1);
    EXPECT_EQ(testing::rms(fromOriginal), 0.0) << "the note is the copy's alone";
    EXPECT_EQ(original.activeVoices(), 0);
    // The bank outlives the SoundFont it was loaded by.
    const float* pcm = copy.data().pcm.data();
    { SoundFont dropped = std::move(original); }
    EXPECT_EQ(copy.data().pcm.data(), pcm);
    EXPECT_GT(testing::rms(render(copy, 1000)), 0.1);
}

TEST(SoundFontCopies, CopiedAndClosedFromEightThreadsAtOnce) {
    SoundFont original = load(testing::singleZoneFont(sine440(), {{sf2::sampleModes, 1}}));
    EXPECT_EQ(soundFontCopyThreads(original, 8, 200), 8 * 200);
}

}  // namespace
}  // namespace tavrin
