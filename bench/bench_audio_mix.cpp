// The audio mixes per output frame: the PCM mix of a video's 8-bit speech
// (22050 Hz mono on a 44100 Hz stream), plain and positional, and the CD path
// (Ogg Vorbis decoding, the hold resampler and the music gain) over a real
// track of the freedesktop sound theme. Rates are output frames per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/music_mix.h"
#include "audio/ogg_track.h"
#include "audio/pcm_mix.h"
#include "support/ogg_writer.h"

namespace {

constexpr std::size_t bufferFrames = 480;  // one 10 ms period at 48 kHz

tavrin::PcmClip speechClip() {
    std::vector<std::uint8_t> clip(22050 * 10);
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<std::uint8_t>(128 + 100 * ((i / 25) % 2 ? 1 : -1));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(clip));
}

void pcmMix(benchmark::State& state) {
    const bool positional = state.range(0) != 0;
    const tavrin::PcmClip clip = speechClip();
    tavrin::PcmMixControls controls;
    const tavrin::PositionalGains gains = tavrin::positionalGains(1.5, -2.0, false);
    controls.gainLeft = gains.left;
    controls.gainRight = gains.right;
    controls.behindFactor = gains.behind;
    std::vector<std::int16_t> out(2 * bufferFrames);
    tavrin::PcmMixState mix = tavrin::startPcmMix(clip, {22050, 1, 8}, positional, 44100);
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (!tavrin::mixPcmFrames(mix, controls, out)) mix = tavrin::startPcmMix(clip, {22050, 1, 8}, positional, 44100);
        benchmark::DoNotOptimize(out.data());
        frames += bufferFrames;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(pcmMix)->Arg(0)->Arg(1)->ArgName("positional");

void cdPath(benchmark::State& state) {
    const auto streamRate = static_cast<std::uint32_t>(state.range(0));
    const tavrin::testing::OggBytes bytes = tavrin::testing::readSoundThemeFile(tavrin::testing::phoneCallTrack);
    if (bytes.empty()) {
        state.SkipWithError("sound-theme-freedesktop is not installed");
        return;
    }
    tavrin::setSceneMix(true);
    std::vector<std::int16_t> out(2 * bufferFrames);
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto track = std::make_unique<tavrin::OggTrack>(
            std::move(tavrin::OggTrack::open(tavrin::memoryByteSource(bytes))).value());
        state.ResumeTiming();
        tavrin::OggPlayback playback(*track, streamRate);
        while (playback.fillOggFrames(out)) frames += bufferFrames;
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        track.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(cdPath)->Arg(44100)->Arg(48000)->ArgName("stream_rate")->Unit(benchmark::kMillisecond);

// libvorbis alone on the same track, for comparison: blocks as decoded.
void vorbisDecode(benchmark::State& state) {
    const tavrin::testing::OggBytes bytes = tavrin::testing::readSoundThemeFile(tavrin::testing::phoneCallTrack);
    if (bytes.empty()) {
        state.SkipWithError("sound-theme-freedesktop is not installed");
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto track = std::make_unique<tavrin::OggTrack>(
            std::move(tavrin::OggTrack::open(tavrin::memoryByteSource(bytes))).value());
        state.ResumeTiming();
        float** block = nullptr;
        int link = 0;
        for (long n; (n = track->readBlock(&block, 4096, &link)) > 0;) frames += n;
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        track.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(vorbisDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
