// The audio workers on the real WASAPI stream: for the PCM worker (a 10 s
// clip) and the CD-audio worker (a 10 s Ogg Vorbis track), the gap between
// buffer events and the time each refill takes, from the wait's return to the
// buffer's release. Run under Wine: bench_audio_workers.exe [seconds]

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "audio/audio_device.h"
#include "audio/pcm_player.h"
#include "audio/redbook_player.h"
#include "core/config.h"
#include "support/ogg_writer.h"

#include "../bench_percentile.h"
#include "timed_audio_stream.h"

using namespace tavrin;
using namespace tavrin::bench;

namespace {

void report(const char* worker, const Timings& t) {
    std::printf("%-8s stream %u Hz, buffer %u frames (%.1f ms): %zu events\n", worker, t.rate, t.bufferFrames,
                t.rate ? 1000.0 * t.bufferFrames / t.rate : 0.0, t.gaps.size() + 1);
    std::printf("%-8s gap  ms: p50 %.2f  p99 %.2f  max %.2f\n", worker, percentile(t.gaps, 0.5),
                percentile(t.gaps, 0.99), percentile(t.gaps, 1.0));
    std::printf("%-8s fill ms: p50 %.3f  p99 %.3f  max %.3f\n", worker, percentile(t.fills, 0.5),
                percentile(t.fills, 0.99), percentile(t.fills, 1.0));
}

bool waitUntil(bool (*idle)(), double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!idle()) {
        if (Clock::now() > deadline) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    appConfig = nlohmann::json::parse(defaultConfigText);
    timeBeginPeriod(1);

    {
        TimedDevice device;
        installAudioDevice(&device);
        auto clip = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(22050 * seconds));
        for (std::size_t i = 0; i < clip->size(); ++i) {
            (*clip)[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(i * 0.2849));
        }
        playPcm(clip);
        if (!waitUntil([] { return !isPcmPlaying(); }, seconds + 5)) std::printf("pcm: did not end\n");
        stopPcm();
        installAudioDevice(nullptr);
        report("pcm", device.timings);
    }
    {
        // Copies of a real track chained (each its own link) up to the length.
        const testing::OggBytes one = testing::readSoundThemeFile(testing::phoneCallTrack);
        if (one.empty()) {
            std::printf("redbook: sound-theme-freedesktop is not installed\n");
            return 1;
        }
        testing::OggBytes track;
        for (std::uint32_t link = 0; link * 64546.0 / 44100.0 < seconds; ++link) {
            const testing::OggBytes copy = testing::withOggSerial(one, 1000 + link);
            track.insert(track.end(), copy.begin(), copy.end());
        }
        const auto path = std::filesystem::temp_directory_path() / "tavrin-bench-track.ogg";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(track.data()), static_cast<std::streamsize>(track.size()));
        }
        TimedDevice device;
        installAudioDevice(&device);
        if (!playRedbookTrack(path)) std::printf("redbook: did not start\n");
        if (!waitUntil([] { return !isRedbookPlaying(); }, seconds + 5)) std::printf("redbook: did not end\n");
        stopRedbookTrack();
        installAudioDevice(nullptr);
        report("redbook", device.timings);
    }
    shutdownAudio();
    timeEndPeriod(1);
    return 0;
}
