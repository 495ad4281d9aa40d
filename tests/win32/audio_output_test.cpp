// PCM clips and CD-audio tracks through the real WASAPI path into the Wine
// bench's sound sink (48000 Hz, 2 channels, float, one stream at a time:
// each new stream starts the file again). The checks read what landed there:
// tone frequency and length, levels, sides, pauses and stops.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/music_mix.h"
#include "audio/pcm_player.h"
#include "audio/redbook_player.h"
#include "audio/win32/wasapi_stream.h"
#include "core/config.h"
#include "support/ogg_writer.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr double sinkRate = 48000.0;

struct Sink {
    std::vector<float> left;
    std::vector<float> right;
};

std::optional<std::filesystem::path> sinkFile() {
    const char* bench = std::getenv("TAVRIN_WINE_BENCH");
    const char* file = std::getenv("TAVRIN_SOUND_FILE");
    if (bench == nullptr || file == nullptr) return std::nullopt;
    return std::filesystem::path(file);
}

Sink readSink() {
    Sink sink;
    std::ifstream in(*sinkFile(), std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    const std::size_t frames = bytes.size() / 8;
    sink.left.resize(frames);
    sink.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::memcpy(&sink.left[i], bytes.data() + 8 * i, 4);
        std::memcpy(&sink.right[i], bytes.data() + 8 * i + 4, 4);
    }
    return sink;
}

// A period the stream was not fed in time (a busy machine) reaches the sink
// as exact zeros on both sides and delays the rest. The sink without such runs
// of 2 ms or more inside its sounding part (the test sounds have none of their
// own), and how long they were.
constexpr std::size_t shortestGap = 96;

Sink withoutGaps(const Sink& sink, double* gapSeconds = nullptr) {
    const auto silent = [&sink](std::size_t i) { return sink.left[i] == 0.0f && sink.right[i] == 0.0f; };
    const auto loud = [&sink](std::size_t i) { return std::fabs(sink.left[i]) > 1e-4f || std::fabs(sink.right[i]) > 1e-4f; };
    std::size_t first = 0, last = sink.left.size();
    while (first < last && !loud(first)) ++first;
    while (last > first && !loud(last - 1)) --last;
    Sink kept;
    std::size_t removed = 0;
    for (std::size_t i = 0; i < sink.left.size();) {
        std::size_t run = i;
        while (run < sink.left.size() && silent(run)) ++run;
        const bool gap = i > first && run < last && run - i >= shortestGap;
        if (gap) removed += run - i;
        for (std::size_t k = i; !gap && k < std::max(run, i + 1); ++k) {
            kept.left.push_back(sink.left[k]);
            kept.right.push_back(sink.right[k]);
        }
        i = std::max(run, i + 1);
    }
    if (gapSeconds != nullptr) *gapSeconds = static_cast<double>(removed) / sinkRate;
    return kept;
}

// Reads the sink without the gaps a busy machine leaves, recording their
// length with the test's properties.
Sink readSinkWithoutGaps() {
    double gaps = 0;
    Sink sink = withoutGaps(readSink(), &gaps);
    ::testing::Test::RecordProperty("gaps", std::to_string(gaps));
    return sink;
}

// First and one past the last sample above the threshold.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    double seconds() const { return static_cast<double>(end - begin) / sinkRate; }
};
Span sounding(const std::vector<float>& samples, float threshold = 1e-4f) {
    Span span;
    std::size_t i = 0;
    while (i < samples.size() && std::fabs(samples[i]) <= threshold) ++i;
    span.begin = i;
    std::size_t j = samples.size();
    while (j > i && std::fabs(samples[j - 1]) <= threshold) --j;
    span.end = j;
    return span;
}

// The frequency from the rising zero crossings inside the span, to a fraction
// of a sample.
double frequency(const std::vector<float>& samples, Span span) {
    double first = -1, last = -1;
    int cycles = -1;
    for (std::size_t i = span.begin + 1; i < span.end; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    }
    if (cycles < 1) return 0;
    return cycles * sinkRate / (last - first);
}

// RMS of the middle half of the span.
double rms(const std::vector<float>& samples, Span span) {
    const std::size_t quarter = (span.end - span.begin) / 4;
    double sum = 0;
    for (std::size_t i = span.begin + quarter; i < span.end - quarter; ++i) sum += double{samples[i]} * samples[i];
    return std::sqrt(sum / static_cast<double>(span.end - span.begin - 2 * quarter));
}

double decibels(double a, double b) { return 20.0 * std::log10(a / b); }

// An 8-bit unsigned sine clip.
PcmClip sineClip8(double hertz, std::uint32_t rate, double seconds, int channels = 1, double rightHertz = 0) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Bytes clip;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double f = c == 0 ? hertz : rightHertz;
            clip.push_back(static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * std::numbers::pi * f * i / rate))));
        }
    }
    return std::make_shared<const Bytes>(std::move(clip));
}

// A 16-bit stereo sine clip, one tone per side.
PcmClip sineClip16(double leftHertz, double rightHertz, std::uint32_t rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Bytes clip;
    for (std::size_t i = 0; i < frames; ++i) {
        for (const double f : {leftHertz, rightHertz}) {
            const auto v = static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * std::numbers::pi * f * i / rate)));
            clip.push_back(static_cast<std::uint8_t>(v & 0xFF));
            clip.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return std::make_shared<const Bytes>(std::move(clip));
}

bool waitFor(bool (*condition)(), std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        Sleep(5);
    }
    return true;
}

// Seconds of the device's clock per second of wall time. The bench's sink
// (ALSA's null device) takes samples faster than real time (1.5 times seen),
// so waits of the test measured on the wall clock are scaled by this to find
// them in the sound file. Measured once: a stream fed silence for a second.
double deviceClockRate() {
    static const double rate = [] {
        WasapiStream stream;
        if (!openWasapiStream(stream, 48000)) return 1.0;
        const std::uint32_t buffer = stream.bufferFrames();
        std::uint64_t written = 0;
        const auto feed = [&](std::uint32_t frames) {
            if (frames == 0 || stream.getBuffer(frames) == nullptr) return;
            stream.releaseBuffer(frames, true);
            written += frames;
        };
        feed(buffer);
        stream.start();
        const auto begin = Clock::now();
        while (Clock::now() - begin < 1s) {
            stream.waitForBufferOrStop(nullptr, 200);
            feed(buffer - stream.padding().value_or(buffer));
        }
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        const double played = static_cast<double>(written - stream.padding().value_or(0));
        return played / stream.sampleRate() / wall;
    }();
    return rate;
}

// The frames the sink has taken so far.
std::uintmax_t sinkFrames() {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(*sinkFile(), ec);
    return ec ? 0 : bytes / 8;
}

bool pcmIdle() { return !isPcmPlaying(); }
// The sink holds sound: the stream has started.
bool sinkSounds() {
    const Sink sink = readSink();
    const Span span = sounding(sink.left);
    return span.end > span.begin;
}
bool redbookIdle() { return !isRedbookPlaying(); }

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sinkFile()) GTEST_SKIP() << "runs only on the Wine bench";
        appConfig = nlohmann::json::parse(defaultConfigText);
        musicMix.musicVolume = 1.0f;
        setSceneMix(false);
        setDialogueDuck(false);
        setPcmPosition(0, 0, false);
    }
    void TearDown() override { shutdownAudio(); }

    // Plays the clip to its end and reads the sink.
    Sink playToEnd(void (*play)(PcmClip), PcmClip clip) {
        play(std::move(clip));
        EXPECT_TRUE(waitFor(&pcmIdle, 60s));
        stopPcm();  // joins the worker, whose stream is then released
        return readSinkWithoutGaps();
    }
};

TEST_F(AudioOutputTest, ClipPlaysAsTheRightToneForTheRightTime) {
    const Sink sink = playToEnd(&playPcm, sineClip8(1000, 22050, 0.5));
    const Span span = sounding(sink.left);
    RecordProperty("hertz", std::to_string(frequency(sink.left, span)));
    RecordProperty("seconds", std::to_string(span.seconds()));
    EXPECT_NEAR(frequency(sink.left, span), 1000.0, 5.0);
    EXPECT_GE(span.seconds(), 0.470);
    EXPECT_LE(span.seconds(), 0.510);
    EXPECT_NEAR(rms(sink.left, span), rms(sink.right, span), 1e-4) << "mono plays on both sides";
}

TEST_F(AudioOutputTest, VolumeFiftyIsSixDecibelsDown) {
    const PcmClip clip = sineClip8(1000, 22050, 0.5);
    const Sink full = playToEnd(&playPcm, clip);
    appConfig["pcmVolume"] = 50;
    const Sink half = playToEnd(&playPcm, clip);
    const double down = decibels(rms(full.left, sounding(full.left)), rms(half.left, sounding(half.left)));
    RecordProperty("decibels", std::to_string(down));
    EXPECT_NEAR(down, 6.0, 0.3);
}

TEST_F(AudioOutputTest, StereoClipKeepsItsSides) {
    playPcmWithFormat(sineClip16(500, 1500, 22050, 0.5), {22050, 2, 16});
    ASSERT_TRUE(waitFor(&pcmIdle, 60s));
    stopPcm();
    const Sink sink = readSinkWithoutGaps();
    EXPECT_NEAR(frequency(sink.left, sounding(sink.left)), 500.0, 2.5);
    EXPECT_NEAR(frequency(sink.right, sounding(sink.right)), 1500.0, 7.5);
}

TEST_F(AudioOutputTest, PositionalEffectIsLouderOnTheSourceSide) {
    setPcmPosition(1, 1, false);
    const Sink sink = playToEnd(&playPcmEffectAt, sineClip8(1000, 22050, 0.5));
    const Span span = sounding(sink.right);
    const double louder = decibels(rms(sink.right, span), rms(sink.left, span));
    RecordProperty("decibels", std::to_string(louder));
    EXPECT_NEAR(louder, 7.7, 0.3);
}

TEST_F(AudioOutputTest, PauseInsertsSilenceAndKeepsTheToneWhole) {
    playPcm(sineClip8(1000, 22050, 0.5));
    // Paused once the tone sounds, for 300 ms. The sink's clock runs at its
    // own pace, which changes on a busy machine: the pause is measured in
    // what the sink took meanwhile (its file grows as it takes samples).
    ASSERT_TRUE(waitFor(&sinkSounds, 60s));
    const std::uintmax_t before = sinkFrames();
    pausePcm();
    Sleep(300);
    resumePcm();
    const std::uintmax_t pausedFrames = sinkFrames() - before;
    ASSERT_TRUE(waitFor(&pcmIdle, 60s));
    stopPcm();
    const Sink sink = readSink();
    const Span span = sounding(sink.left);
    // The longest silent run inside the tone is the pause; shorter runs of
    // exact zeros are the gaps a busy machine leaves (see withoutGaps).
    std::size_t longest = 0, run = 0, gaps = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        run = std::fabs(sink.left[i]) <= 1e-4f ? run + 1 : 0;
        longest = std::max(longest, run);
        if (i + 1 == span.end || std::fabs(sink.left[i + 1]) > 1e-4f) {
            if (run >= shortestGap) gaps += run;
        }
    }
    const double pause = static_cast<double>(longest) / sinkRate;
    const double tone = span.seconds() - static_cast<double>(gaps) / sinkRate;
    RecordProperty("pause", std::to_string(pause));
    RecordProperty("pausedFor", std::to_string(static_cast<double>(pausedFrames) / sinkRate));
    RecordProperty("tone", std::to_string(tone));
    // Within 30 ms, counted in frames (the sink takes them 10 ms at a time).
    const auto apart = static_cast<std::intmax_t>(longest) - static_cast<std::intmax_t>(pausedFrames);
    EXPECT_LE(std::abs(apart), static_cast<std::intmax_t>(0.030 * sinkRate))
        << "pause " << pause << " s, the sink took " << static_cast<double>(pausedFrames) / sinkRate << " s meanwhile";
    EXPECT_GE(tone, 0.470);
    EXPECT_LE(tone, 0.510);
}

// Half a second of the three-second tone reached the sink.
bool halfASecondSounded() {
    const Sink sink = withoutGaps(readSink());
    return sounding(sink.left).seconds() >= 0.5;
}

TEST_F(AudioOutputTest, StopEndsTheToneAtOnce) {
    playPcm(sineClip8(1000, 22050, 3.0));
    ASSERT_TRUE(waitFor(&halfASecondSounded, 60s));
    // What had reached the sink when the stop was asked for, and how long
    // the stop took: the tone goes on for at most 40 ms of the device's
    // time beyond both. The time counts from the sink's reading, which comes
    // just before the stop; what was read is looked at only after it, so
    // that the test's own work on a busy machine is not taken for the
    // stop's.
    const auto stopping = Clock::now();
    const Sink atStop = readSink();
    stopPcm();
    const double stopWall = std::chrono::duration<double>(Clock::now() - stopping).count();
    const double before = sounding(withoutGaps(atStop).left).seconds();
    EXPECT_FALSE(isPcmPlaying());
    const Sink sink = readSinkWithoutGaps();
    const double tone = sounding(sink.left).seconds();
    // (Measuring the device's clock opens a stream of its own, which starts
    // the sink again: only after the sink was read.)
    const double stopTook = stopWall * deviceClockRate();
    RecordProperty("tone", std::to_string(tone));
    RecordProperty("beforeStop", std::to_string(before));
    RecordProperty("stopTook", std::to_string(stopTook));
    EXPECT_LE(tone, before + stopTook + 0.040) << "the tone ends within 40 ms of the stop";
    EXPECT_LT(tone, 2.9) << "the stop cut the three-second tone short";
    EXPECT_GE(tone, before);
}

TEST_F(AudioOutputTest, OggTrackPlaysToItsEnd) {
    const std::filesystem::path path = testing::soundThemeFolder() / testing::phoneCallTrack;
    ASSERT_TRUE(playRedbookTrack(path));
    EXPECT_TRUE(isRedbookPlaying());
    ASSERT_TRUE(waitFor(&redbookIdle, 60s));
    stopRedbookTrack();
    const Sink sink = readSinkWithoutGaps();
    const Span span = sounding(sink.left);
    EXPECT_GE(span.seconds(), 1.464 - 0.030);
    EXPECT_LE(span.seconds(), 1.464 + 0.010);

    // Against vorbisfile's own decode, taken to the sink's rate.
    const testing::DecodedOgg decoded = testing::decodeOggWhole(testing::readSoundThemeFile(testing::phoneCallTrack));
    ASSERT_EQ(decoded.frames(), 64546u);
    std::vector<float> reference;
    for (double t = 0; t * 44100.0 / sinkRate < decoded.frames() - 1; t += 1) {
        const double at = t * 44100.0 / sinkRate;
        const auto i = static_cast<std::size_t>(at);
        const double f = at - static_cast<double>(i);
        reference.push_back(static_cast<float>(decoded.samples[2 * i] * (1 - f) + decoded.samples[2 * i + 2] * f));
    }
    const Span ref = sounding(reference);
    double best = 0;
    for (long lag = -200; lag <= 200; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const long j = static_cast<long>(span.begin) - static_cast<long>(ref.begin) + lag + static_cast<long>(i);
            if (j < 0 || j >= static_cast<long>(sink.left.size())) continue;
            xy += double{reference[i]} * sink.left[j];
            xx += double{reference[i]} * reference[i];
            yy += double{sink.left[j]} * sink.left[j];
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    RecordProperty("seconds", std::to_string(span.seconds()));
    RecordProperty("correlation", std::to_string(best));
    EXPECT_GE(best, 0.98);
}

TEST_F(AudioOutputTest, MonoTrackIsEqualOnBothSides) {
    ASSERT_TRUE(playRedbookTrack(testing::soundThemeFolder() / testing::testSignalTrack));
    ASSERT_TRUE(waitFor(&redbookIdle, 60s));
    stopRedbookTrack();
    const Sink sink = readSinkWithoutGaps();
    const Span span = sounding(sink.left);
    EXPECT_NEAR(span.seconds(), 67579.0 / 48000.0, 0.030);
    float difference = 0;
    for (std::size_t i = 0; i < sink.left.size(); ++i) difference = std::max(difference, std::fabs(sink.left[i] - sink.right[i]));
    EXPECT_LT(difference, 1e-6f);
}

TEST_F(AudioOutputTest, CutAndChainedTracksPlayTheirDecodedLengths) {
    struct Case {
        const char* name;
        testing::OggBytes bytes;
        double seconds;
    };
    const auto folder = std::filesystem::temp_directory_path() / "tavrin-wintest-ogg";
    std::filesystem::create_directories(folder);
    for (const Case& c : {Case{"cut.ogg", testing::cutPhoneCallTrack(), 50978.0 / 44100.0},
                          Case{"chained.ogg", testing::chainedPhoneCallTrack(), 64546.0 / 44100.0 + 67579.0 / 48000.0}}) {
        {
            std::ofstream out(folder / c.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        ASSERT_TRUE(playRedbookTrack(folder / c.name)) << c.name;
        ASSERT_TRUE(waitFor(&redbookIdle, 60s)) << c.name;
        stopRedbookTrack();
        const Span span = sounding(readSinkWithoutGaps().left);
        RecordProperty(c.name, std::to_string(span.seconds()));
        EXPECT_GE(span.seconds(), c.seconds - 0.030) << c.name;
        EXPECT_LE(span.seconds(), c.seconds + 0.010) << c.name;
    }
}

TEST_F(AudioOutputTest, ASecondTrackStopsTheFirst) {
    ASSERT_TRUE(playRedbookTrack(testing::soundThemeFolder() / testing::phoneCallTrack));
    // The first plays when the second comes.
    ASSERT_TRUE(waitFor(&sinkSounds, 60s));
    ASSERT_TRUE(playRedbookTrack(testing::soundThemeFolder() / testing::testSignalTrack));
    EXPECT_TRUE(isRedbookPlaying());
    ASSERT_TRUE(waitFor(&redbookIdle, 60s));
    stopRedbookTrack();
    // The file holds the second stream only: the mono signal, equal sides.
    const Sink sink = readSinkWithoutGaps();
    EXPECT_NEAR(sounding(sink.left).seconds(), 67579.0 / 48000.0, 0.030);
}

}  // namespace
}  // namespace tavrin
