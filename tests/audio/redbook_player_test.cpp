#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "audio/redbook_player.h"
#include "audio_test_support.h"
#include "core/utf8_path.h"
#include "support/archive_fixtures.h"
#include "support/ogg_writer.h"

namespace tavrin {
namespace {

using testing::AudioTest;
using testing::refuseThread;
using testing::sample;
using testing::eventually;
using testing::LogWatch;
using testing::OggBytes;
using Frames = std::vector<std::int16_t>;

void writeFile(const std::filesystem::path& path, const OggBytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RedbookTest : AudioTest {
    testing::TempDir folder{"redbook"};

    std::filesystem::path track(const char* name, const OggBytes& bytes) {
        const std::filesystem::path path = folder / name;
        writeFile(path, bytes);
        return path;
    }
    std::filesystem::path phoneCall() {
        return track("track2.ogg", testing::readSoundThemeFile(testing::phoneCallTrack));
    }
    void waitUntilEnded() {
        ASSERT_TRUE(eventually([] { return !isRedbookPlaying(); }));
        ASSERT_TRUE(waitForAudioWorker(pcmPlayer.redbookWorker, 5000));
    }
};

TEST_F(RedbookTest, RefusalsOpenNothingAndSayWhy) {
    const std::filesystem::path good = phoneCall();
    OggBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.resize(200, 0);
    const std::filesystem::path picture = track("track3.ogg", png);
    const std::filesystem::path missing = folder / "track9.ogg";
    struct Case {
        std::filesystem::path path;
        bool musicOn;
        std::string line;
    };
    const Case cases[] = {
        {good, false, "Ogg playback disabled by music setting: " + pathToUtf8(good)},
        {missing, false, "Ogg playback disabled by music setting: " + pathToUtf8(missing)},
        {missing, true, "Ogg track not found: " + pathToUtf8(missing)},
        {picture, true, "Invalid Ogg Vorbis track: " + pathToUtf8(picture)},
    };
    for (const Case& c : cases) {
        appConfig["midiEnabled"] = c.musicOn;
        LogWatch log;
        EXPECT_FALSE(playRedbookTrack(c.path)) << c.line;
        EXPECT_EQ(log.texts("REDBOOK"), std::vector<std::string>{c.line});
        EXPECT_FALSE(isRedbookPlaying());
        EXPECT_FALSE(pcmPlayer.redbookWorker.joinable());
    }
    EXPECT_EQ(device.openRequests(), 0);
}

TEST_F(RedbookTest, ATrackPlaysOnceToItsEndAtTheMusicGain) {
    struct Case {
        bool gameplay;
        float gain;
        int percent;
    };
    const OggBytes bytes = testing::readSoundThemeFile(testing::phoneCallTrack);
    const testing::DecodedOgg decoded = testing::decodeOggWhole(bytes);
    const std::filesystem::path path = phoneCall();
    for (const Case c : {Case{false, 1.0f, 100}, Case{true, 0.8f, 80}}) {
        setSceneMix(c.gameplay);
        LogWatch log;
        ASSERT_TRUE(playRedbookTrack(path));
        EXPECT_TRUE(isRedbookPlaying());
        waitUntilEnded();
        const std::string name = pathToUtf8(path);
        EXPECT_EQ(log.texts("REDBOOK"),
                  (std::vector<std::string>{"Playing " + name + " (44100 Hz, 2 channels); effective music volume=" +
                                                std::to_string(c.percent) + "%, VDX dialogue duck enabled",
                                            "Ogg track ended: " + name}));
        auto record = device.lastStream();
        EXPECT_EQ(record->request.sampleRate, 44100u);
        EXPECT_EQ(record->queuedFrames, 0u) << "played out before the flag fell";
        Frames out;
        {
            std::lock_guard lock(record->mutex);
            out = record->played;
        }
        ASSERT_GE(out.size() / 2, decoded.frames());
        for (std::size_t i = 0; i < decoded.samples.size(); ++i) {
            ASSERT_EQ(out[i], sample(decoded.samples[i], c.gain)) << c.gain << " sample " << i;
        }
        for (std::size_t i = decoded.samples.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "silence after the end";
        EXPECT_TRUE(record->released);
    }
    EXPECT_EQ(device.priorityScopesEntered(), 2);
    EXPECT_EQ(device.priorityScopesLeft(), 2);
}

TEST_F(RedbookTest, StreamRateIsTheFileRateButAtLeast44100) {
    struct Case {
        long fileRate;
        std::uint32_t asked;
    };
    for (const Case c : {Case{22050, 44100}, Case{48000, 48000}, Case{96000, 96000}}) {
        const OggBytes bytes = testing::encodeOggVorbis({testing::sineWave(500, c.fileRate, 2000)}, c.fileRate);
        ASSERT_TRUE(playRedbookTrack(track("track4.ogg", bytes)));
        waitUntilEnded();
        EXPECT_EQ(device.lastStream()->request.sampleRate, c.asked) << c.fileRate;
    }
}

TEST_F(RedbookTest, ASecondTrackStopsTheFirst) {
    device.settings.waitsForStop = true;
    const std::filesystem::path first = phoneCall();
    const std::filesystem::path second = track("track5.ogg", testing::readSoundThemeFile(testing::testSignalTrack));
    LogWatch log;
    ASSERT_TRUE(playRedbookTrack(first));
    ASSERT_TRUE(playRedbookTrack(second));
    ASSERT_TRUE(eventually([&] { return device.streams().size() == 2; }));
    const auto streams = device.streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_TRUE(streams[0]->released);
    const auto lines = log.texts("REDBOOK");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Ogg track ended: " + pathToUtf8(first)) << "ended before the second starts";
    EXPECT_EQ(lines[2].rfind("Playing " + pathToUtf8(second) + " (48000 Hz, 1 channels)", 0), 0u) << lines[2];
    EXPECT_TRUE(isRedbookPlaying());

    // A failing start after that leaves no track playing.
    EXPECT_FALSE(playRedbookTrack(folder / "none.ogg"));
    EXPECT_FALSE(isRedbookPlaying());
    EXPECT_FALSE(pcmPlayer.redbookWorker.joinable());
}

TEST_F(RedbookTest, StopEndsAPlayingTrack) {
    device.settings.waitsForStop = true;
    const std::filesystem::path path = phoneCall();
    ASSERT_TRUE(playRedbookTrack(path));
    LogWatch log;
    stopRedbookTrack();
    EXPECT_FALSE(isRedbookPlaying());
    EXPECT_FALSE(pcmPlayer.redbookWorker.joinable());
    EXPECT_EQ(log.texts("REDBOOK"), std::vector<std::string>{"Ogg track ended: " + pathToUtf8(path)});
    stopRedbookTrack();  // nothing plays: safe
}

TEST_F(RedbookTest, NoEndpointEndsTheTrackWithALogLine) {
    device.settings.opens = false;
    const std::filesystem::path path = phoneCall();
    LogWatch log;
    ASSERT_TRUE(playRedbookTrack(path)) << "the worker did start";
    waitUntilEnded();
    EXPECT_TRUE(log.has("Cannot open audio endpoint for " + pathToUtf8(path)));
}

TEST_F(RedbookTest, AThreadThatCannotStartIsReported) {
    workerThreadLauncher = &refuseThread;
    const std::filesystem::path path = phoneCall();
    LogWatch log;
    EXPECT_FALSE(playRedbookTrack(path));
    EXPECT_FALSE(isRedbookPlaying());
    EXPECT_EQ(log.texts("REDBOOK"), std::vector<std::string>{"Cannot start Ogg playback worker: " + pathToUtf8(path)});
}

TEST_F(RedbookTest, CutAndChainedTracksPlayTheirWholeDecodedLength) {
    struct Case {
        const char* name;
        OggBytes bytes;
        double seconds;  // every link's decoded frames at its own rate
    };
    // On a stream the device forces to 48000 Hz the 44100 Hz frames are held;
    // the chained track changes its step in the middle.
    device.settings.rate = 48000;
    for (const Case& c : {Case{"cut", testing::cutPhoneCallTrack(), 50978.0 / 44100.0},
                          Case{"chained", testing::chainedPhoneCallTrack(), 64546.0 / 44100.0 + 67579.0 / 48000.0}}) {
        ASSERT_TRUE(playRedbookTrack(track("track6.ogg", c.bytes)));
        waitUntilEnded();
        auto record = device.lastStream();
        std::lock_guard lock(record->mutex);
        std::size_t sounding = record->played.size() / 2;
        while (sounding > 0 && record->played[2 * sounding - 1] == 0 && record->played[2 * sounding - 2] == 0) --sounding;
        EXPECT_NEAR(static_cast<double>(sounding) / 48000.0, c.seconds, 0.01) << c.name;
    }
}

}  // namespace
}  // namespace tavrin
