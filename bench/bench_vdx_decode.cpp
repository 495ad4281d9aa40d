// Decode speed of synthetic 640x320 videos, one core: all-bitmap, delta-heavy
// and repeat-heavy. Aims: at least 2000 delta frames per second per core and
// a 300-frame video in under 0.2 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/vdx_writer.h"
#include "video/vdx_decode.h"

namespace {

using namespace tavrin;
using testing::Bytes;
using testing::ChunkSpec;
using testing::Picture;

constexpr int width = 640;
constexpr int height = 320;
constexpr int frames = 300;

// A game-like picture: large areas of one colour with detail tiles.
Picture scene(std::mt19937& random) {
    Picture picture = testing::randomTwoColourPicture(width, height, random);
    for (int ty = 0; ty < height / 4; ++ty) {
        for (int tx = 0; tx < width / 4; ++tx) {
            if (random() % 3 == 0) continue;
            const auto colour = static_cast<std::uint8_t>(ty + tx / 8);
            for (int k = 0; k < 16; ++k) picture.at(4 * tx + k % 4, 4 * ty + k / 4) = colour;
        }
    }
    return picture;
}

struct Clip {
    const char* label;
    Bytes file;
    int pictures = 0;
};

Clip makeClip(const char* label, int kind, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto palette = testing::randomPalette(random);
    Picture picture = scene(random);
    std::vector<ChunkSpec> chunks;
    chunks.push_back(testing::bitmapChunk(picture, palette, true));
    int pictures = 1;
    for (int i = 1; i < frames; ++i) {
        if (kind == 0) {
            picture = scene(random);
            chunks.push_back(testing::bitmapChunk(picture, palette, true));
            ++pictures;
        } else if (kind == 1 || i % 5 == 0) {
            const Picture next = testing::mutatePicture(picture, kind == 1 ? 0.25 : 0.1, random);
            chunks.push_back(testing::deltaChunk(testing::encodeDelta(picture, next), true));
            picture = next;
            ++pictures;
        } else {
            chunks.push_back(testing::repeatChunk());
        }
        if (i % 15 == 0) chunks.push_back(testing::audioChunk(Bytes(1470, 0x80)));
    }
    return Clip{label, testing::buildVdx(chunks), pictures};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The memory floor of keeping every frame: a new RGB buffer and index plane
// per frame, copied from the previous one (what a delta frame costs before
// any decoding).
double copyFloorSeconds() {
    std::vector<double> seconds;
    for (int run = 0; run < 5; ++run) {
        std::vector<VdxBuffer> kept;
        kept.push_back(std::make_shared<const Bytes>(width * height * 3, 1));
        kept.push_back(std::make_shared<const Bytes>(width * height, 1));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i < frames; ++i) {
            kept.push_back(std::make_shared<const Bytes>(*kept[kept.size() - 2]));
            kept.push_back(std::make_shared<const Bytes>(*kept[kept.size() - 2]));
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    // An optional argument names the one video to run (for profiling).
    const std::string only = argc > 1 ? argv[1] : "";
    const Clip clips[] = {
        makeClip("all-bitmap", 0, 1),
        makeClip("delta-heavy", 1, 2),
        makeClip("repeat-heavy", 2, 3),
    };
    std::printf("%d frames of %dx%d per video, one core; medians of several runs\n", frames, width, height);
    std::printf("%-13s %-7s %9s %11s %11s %10s\n", "video", "decoder", "file KB", "frames/s", "MB/s out", "video s");
    const double outMb = static_cast<double>(frames) * width * height * 3 / 1e6;
    for (const Clip& clip : clips) {
        if (!only.empty() && only != clip.label) continue;
        std::vector<double> whole, streamed;
        for (int run = 0; run < (only.empty() ? 7 : 40); ++run) {
            VdxVideo video = parseVdxFromSpan("bench", clip.file);
            auto start = std::chrono::steady_clock::now();
            decodeVdxFrames(video);
            whole.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (video.rgbFrames.size() != frames) {
                std::fprintf(stderr, "decoded %zu frames, expected %d\n", video.rgbFrames.size(), frames);
                return 1;
            }

            VdxVideo loose = parseVdxFromSpan("bench", clip.file);
            VdxStream stream(loose);
            start = std::chrono::steady_clock::now();
            int shown = 0;
            while (decodeNextVdxFrame(stream)) ++shown;
            streamed.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (shown != frames) {
                std::fprintf(stderr, "streamed %d frames, expected %d\n", shown, frames);
                return 1;
            }
        }
        for (const auto& [label, seconds] : {std::pair{"whole", median(whole)}, std::pair{"stream", median(streamed)}}) {
            std::printf("%-13s %-7s %9zu %11.0f %11.0f %10.4f   (picture chunks %d: %.0f/s)\n", clip.label, label,
                        clip.file.size() / 1024, frames / seconds, outMb / seconds, seconds, clip.pictures,
                        clip.pictures / seconds);
        }
    }
    if (only.empty()) {
        const double floor = copyFloorSeconds();
        std::printf("memory floor: allocating and copying %d frames alone takes %.4f s (%.0f frames/s)\n", frames,
                    floor, frames / floor);
    }
    return 0;
}
