#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/ogg_track.h"
#include "audio_test_support.h"
#include "support/ogg_writer.h"

namespace tavrin {
namespace {

using testing::AudioTest;
using testing::sample;
using testing::DecodedOgg;
using testing::OggBytes;
using Frames = std::vector<std::int16_t>;

OggTrack openTrack(const OggBytes& bytes) {
    Result<OggTrack> track = OggTrack::open(memoryByteSource(bytes));
    EXPECT_TRUE(track.ok());
    return std::move(track).value();
}

// Everything the track gives on a stream at `rate`, in uneven blocks, up to
// the first block after its end.
Frames playAll(const OggBytes& bytes, std::uint32_t rate) {
    OggTrack track = openTrack(bytes);
    OggPlayback playback(track, rate);
    Frames out;
    bool more = true;
    for (std::size_t n = 1; more; n = n % 3000 + 997) {
        Frames block(2 * n, 0x5555);
        more = playback.fillOggFrames(block);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The frames the track sounds for on a stream at `rate`, found one frame at a
// time (the call that reports the end has written the last one). Checks on
// the way that everything after it in `out` is silence.
std::size_t soundingFrames(const OggBytes& bytes, std::uint32_t rate, const Frames& out) {
    OggTrack track = openTrack(bytes);
    OggPlayback playback(track, rate);
    std::size_t frames = 0;
    Frames one(2);
    do {
        ++frames;
    } while (playback.fillOggFrames(one));
    for (std::size_t i = 2 * frames; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << "after the end, sample " << i;
    return frames;
}

struct RealTrack {
    const char* name;
    OggBytes (*bytes)();
    std::size_t frames;
};

const RealTrack realTracks[] = {
    {"phone call", [] { return testing::readSoundThemeFile(testing::phoneCallTrack); }, 64546},
    {"test signal", [] { return testing::readSoundThemeFile(testing::testSignalTrack); }, 67579},
    {"cut", &testing::cutPhoneCallTrack, 50978},
    {"chained", &testing::chainedPhoneCallTrack, 132125},
};

TEST(OggTrack, ReaderDecodesRealTracksWholeAsVorbisfileDoes) {
    for (const RealTrack& t : realTracks) {
        const OggBytes bytes = t.bytes();
        ASSERT_FALSE(bytes.empty()) << t.name << ": install sound-theme-freedesktop (scripts/setup.sh)";
        const DecodedOgg reference = testing::decodeOggWhole(bytes);
        ASSERT_EQ(reference.frames(), t.frames) << t.name;

        OggTrack track = openTrack(bytes);
        EXPECT_TRUE(track.playable());
        OggFrameReader reader(track);
        std::vector<float> frames;
        float left = 0, right = 0;
        while (reader.next(left, right)) {
            frames.push_back(left);
            frames.push_back(right);
        }
        ASSERT_EQ(frames.size() / 2, t.frames) << t.name;
        for (std::size_t i = 0; i < t.frames; ++i) {
            const float l = reference.samples[i * reference.channels];
            const float r = reference.samples[i * reference.channels + (reference.channels > 1 ? 1 : 0)];
            ASSERT_EQ(frames[2 * i], l) << t.name << " frame " << i;
            ASSERT_EQ(frames[2 * i + 1], r) << t.name << " frame " << i;
        }
        EXPECT_FALSE(reader.next(left, right)) << "the end stays the end";
    }
}

TEST(OggTrack, ChainedLinksKeepTheirOwnChannelsAndRate) {
    OggTrack track = openTrack(testing::chainedPhoneCallTrack());
    EXPECT_EQ(track.info(0).rate, 44100);
    EXPECT_EQ(track.info(0).channels, 2);
    EXPECT_EQ(track.info(1).rate, 48000);
    EXPECT_EQ(track.info(1).channels, 1);
    OggFrameReader reader(track);
    float left = 0, right = 0;
    std::size_t frame = 0;
    std::size_t stereo = 0;
    while (reader.next(left, right)) {
        EXPECT_EQ(reader.rate(), frame < 64546 ? 44100 : 48000) << frame;
        stereo += left != right;
        if (frame >= 64546) {
            ASSERT_EQ(left, right) << "the mono link plays on both sides, frame " << frame;
        }
        ++frame;
    }
    EXPECT_GT(stereo, 1000u) << "the first link is real stereo";
}

TEST(OggTrack, BytesThatAreNotOggVorbisAreRefused) {
    OggBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.resize(64, 0);
    const OggBytes phone = testing::readSoundThemeFile(testing::phoneCallTrack);
    const OggBytes headersCut(phone.begin(), phone.begin() + 100);  // inside the setup headers
    for (const OggBytes& bytes : {OggBytes{}, png, headersCut, OggBytes(5000, 0x4F)}) {
        const Result<OggTrack> track = OggTrack::open(memoryByteSource(bytes));
        ASSERT_FALSE(track.ok()) << bytes.size();
        EXPECT_EQ(track.error(), "Invalid Ogg Vorbis track");
    }
    EXPECT_FALSE(OggTrack::open(nullptr).ok());
}

struct HoldCase {
    const char* what;
    long fileRate;
    int channels;
    std::uint32_t streamRate;
    // Output frame i plays decoded frame i × num / den.
    std::size_t num;
    std::size_t den;
};

TEST_F(AudioTest, HoldResamplerRepeatsOrDropsWholeFrames) {
    const HoldCase cases[] = {
        {"22050 Hz on 44100 Hz: each frame twice", 22050, 1, 44100, 1, 2},
        {"44100 Hz on 44100 Hz: one to one", 44100, 2, 44100, 1, 1},
        {"96 kHz on 48 kHz: every second frame dropped", 96000, 2, 48000, 2, 1},
        {"11025 Hz on 44100 Hz: each frame four times", 11025, 2, 44100, 1, 4},
    };
    for (const HoldCase& c : cases) {
        std::vector<std::vector<float>> channels;
        for (int ch = 0; ch < c.channels; ++ch) channels.push_back(testing::sineWave(300.0 + 500 * ch, c.fileRate, 6000));
        const OggBytes bytes = testing::encodeOggVorbis(channels, c.fileRate);
        const DecodedOgg decoded = testing::decodeOggWhole(bytes);
        ASSERT_GT(decoded.frames(), 0u) << c.what;
        const Frames out = playAll(bytes, c.streamRate);
        const std::size_t expectedFrames = (decoded.frames() * c.den + c.num - 1) / c.num;
        ASSERT_EQ(soundingFrames(bytes, c.streamRate, out), expectedFrames) << c.what;
        for (std::size_t i = 0; i < expectedFrames; ++i) {
            const std::size_t source = i * c.num / c.den;
            const float l = decoded.samples[source * decoded.channels];
            const float r = decoded.samples[source * decoded.channels + (decoded.channels > 1 ? 1 : 0)];
            ASSERT_EQ(out[2 * i], sample(l, 1.0f)) << c.what << " frame " << i;
            ASSERT_EQ(out[2 * i + 1], sample(r, 1.0f)) << c.what << " frame " << i;
        }
    }
}

TEST_F(AudioTest, MonoTracksPlayOnBothSides) {
    const OggBytes bytes = testing::readSoundThemeFile(testing::testSignalTrack);
    const Frames out = playAll(bytes, 48000);
    ASSERT_EQ(soundingFrames(bytes, 48000, out), 67579u);
    for (std::size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]) << i / 2;
}

TEST_F(AudioTest, TrackGainFollowsTheMusicMix) {
    const OggBytes bytes = testing::encodeOggVorbis({testing::sineWave(440, 44100, 3000, 0.9f)}, 44100);
    const DecodedOgg decoded = testing::decodeOggWhole(bytes);
    struct Case {
        bool gameplay;
        bool duck;
        float volume;
        float gain;
    };
    for (const Case c : {Case{false, false, 1.0f, 1.0f}, Case{true, false, 1.0f, 0.8f}, Case{true, true, 1.0f, 0.35f},
                         Case{false, false, 0.0f, 0.0f}}) {
        testing::resetAudioState();
        musicMix.musicVolume = c.volume;
        setSceneMix(c.gameplay);
        setDialogueDuck(c.duck);
        const Frames out = playAll(bytes, 44100);
        for (std::size_t i = 0; i < decoded.frames(); ++i) {
            ASSERT_EQ(out[2 * i], sample(decoded.samples[i], c.gain)) << c.gain << " frame " << i;
        }
    }
}

TEST_F(AudioTest, ChainedTrackChangesItsStepWithTheLink) {
    // On a 48 kHz stream the first link (44100 Hz) is held, the second
    // (48000 Hz) passes one to one: the last 67,579 frames are the signal.
    const OggBytes chained = testing::chainedPhoneCallTrack();
    const Frames out = playAll(chained, 48000);
    const DecodedOgg signal = testing::decodeOggWhole(testing::readSoundThemeFile(testing::testSignalTrack));
    const std::size_t sounding = soundingFrames(chained, 48000, out);
    std::size_t firstLink = 0;
    for (double phase = 0, frames = 0; frames < 64546; ++firstLink) {
        phase += 44100.0 / 48000.0;
        while (phase >= 1.0 && frames < 64546) {
            phase -= 1.0;
            ++frames;
        }
    }
    ASSERT_EQ(sounding, firstLink + signal.frames());
    for (std::size_t i = 0; i < signal.frames(); ++i) {
        ASSERT_EQ(out[2 * (firstLink + i)], sample(signal.samples[i], 1.0f)) << i;
    }
}

TEST_F(AudioTest, HolesAreSkippedAndTheCutTrackPlaysOn) {
    const OggBytes cut = testing::cutPhoneCallTrack();
    const DecodedOgg decoded = testing::decodeOggWhole(cut);
    const Frames out = playAll(cut, 44100);
    ASSERT_EQ(soundingFrames(cut, 44100, out), 50978u) << "not 24,000: the track goes on after the hole";
    for (std::size_t i = 0; i < 50978; ++i) ASSERT_EQ(out[2 * i], sample(decoded.samples[2 * i], 1.0f)) << i;
}

}  // namespace
}  // namespace tavrin
