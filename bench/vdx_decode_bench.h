#pragma once
// The body of the VDX decode benchmark, shared by the native program
// (bench_vdx_decode.cpp) and the Windows one (win32/bench_vdx_decode.cpp),
// which differ only in how they read the process's resident memory.
//
// One core, synthetic 640x320 videos of 300 frames: all-bitmap, delta-heavy
// and repeat-heavy. Printed in one run, so the figures share the machine's
// state: the memory limits of keeping every frame (a plain copy of one warm
// frame, the copy into 300 warm frame slots, a fresh allocation per frame),
// each decoder's frames per second with a cold and a warm frame pool and its
// ratio to the 300-slot copy (on the widest paint path the processor runs,
// then on the portable one), and the peak resident memory of decoding one
// video. Aims: delta-heavy whole-video decode with a warm pool at least 6000
// frames/s, streaming at least 10000, all-bitmap at least 4000.
//
//   bench_vdx_decode [runs]              the table, medians of `runs` (default 9)
//   bench_vdx_decode VIDEO DECODER POOL [PATH]
//                                        one row for profiling, many runs
//                                        (DECODER whole|stream|lzss|paint: the
//                                        last two only expand the coded chunks
//                                        or only paint the deltas; POOL
//                                        cold|warm; PATH scalar|sse2|avx2,
//                                        the widest supported by default)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/vdx_writer.h"
#include "video/lzss.h"
#include "video/vdx_decode.h"
#include "video/vdx_delta.h"
#include "video/vdx_frame_pool.h"
#include "video/vdx_paint_path.h"

namespace vdxbench {

using namespace tavrin;
using testing::Bytes;
using testing::ChunkSpec;
using testing::Picture;
using Clock = std::chrono::steady_clock;

// What the process's resident memory is, in bytes; `resetPeak` starts a new
// peak where the platform allows it (false: the peak is the process's own).
struct MemoryProbe {
    std::function<std::uint64_t()> resident;
    std::function<std::uint64_t()> peak;
    std::function<bool()> resetPeak;
};

constexpr int width = 640;
constexpr int height = 320;
constexpr int frames = 300;
constexpr std::size_t rgbBytes = std::size_t{width} * height * 3;
constexpr std::size_t indexBytes = std::size_t{width} * height;
constexpr double mib = 1024.0 * 1024.0;

// A game-like picture: large areas of one colour with detail tiles.
inline Picture scene(std::mt19937& random) {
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

enum class ClipKind { allBitmap, deltaHeavy, repeatHeavy };

inline Clip makeClip(const char* label, ClipKind kind, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto palette = testing::randomPalette(random);
    Picture picture = scene(random);
    std::vector<ChunkSpec> chunks;
    chunks.push_back(testing::bitmapChunk(picture, palette, true));
    int pictures = 1;
    for (int i = 1; i < frames; ++i) {
        if (kind == ClipKind::allBitmap) {
            picture = scene(random);
            chunks.push_back(testing::bitmapChunk(picture, palette, true));
            ++pictures;
        } else if (kind == ClipKind::deltaHeavy || i % 5 == 0) {
            const Picture next = testing::mutatePicture(picture, kind == ClipKind::deltaHeavy ? 0.25 : 0.1, random);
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

inline double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps the optimiser from dropping copies whose result nobody reads.
inline void touch(const void* data) { asm volatile("" : : "r"(data) : "memory"); }

// One frame (RGB and index plane) copied into another, both warm in cache.
inline double warmFrameCopyPerSecond(int runs) {
    Bytes fromRgb(rgbBytes, 1), fromIndex(indexBytes, 2), toRgb(rgbBytes, 0), toIndex(indexBytes, 0);
    constexpr int copies = 400;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < copies; ++i) {
            fromRgb[0] = static_cast<std::uint8_t>(i);
            std::memcpy(toRgb.data(), fromRgb.data(), rgbBytes);
            std::memcpy(toIndex.data(), fromIndex.data(), indexBytes);
            touch(toRgb.data());
            touch(toIndex.data());
        }
        times.push_back(seconds(start));
    }
    return copies / median(times);
}

// One frame copied into each of 300 frame slots that were written before (the
// pages are mapped): what a decoder that keeps every frame cannot beat.
inline double slotCopyPerSecond(int runs) {
    std::vector<Bytes> rgbSlots(frames, Bytes(rgbBytes, 0)), indexSlots(frames, Bytes(indexBytes, 0));
    Bytes fromRgb(rgbBytes, 1), fromIndex(indexBytes, 2);
    std::vector<double> times;
    for (int run = 0; run < runs + 1; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            std::memcpy(rgbSlots[i].data(), fromRgb.data(), rgbBytes);
            std::memcpy(indexSlots[i].data(), fromIndex.data(), indexBytes);
            touch(rgbSlots[i].data());
            touch(indexSlots[i].data());
        }
        if (run > 0) times.push_back(seconds(start));  // the first pass only warms
    }
    return frames / median(times);
}

// A new RGB buffer and index plane per frame, copied from the previous frame:
// what a delta frame cost before any decoding when every buffer was fresh.
inline double freshAllocationPerSecond(int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        std::vector<VdxBuffer> kept;
        kept.push_back(std::make_shared<const Bytes>(rgbBytes, 1));
        kept.push_back(std::make_shared<const Bytes>(indexBytes, 1));
        const auto start = Clock::now();
        for (int i = 1; i < frames; ++i) {
            kept.push_back(std::make_shared<const Bytes>(*kept[kept.size() - 2]));
            kept.push_back(std::make_shared<const Bytes>(*kept[kept.size() - 2]));
        }
        times.push_back(seconds(start));
    }
    return frames / median(times);
}

enum class Pool { cold, warm };

// Seconds of one whole-video decode; a cold pool is emptied first, a warm one
// holds the buffers of the previous decode of the same video.
inline double wholeDecodeSeconds(const Clip& clip, Pool pool) {
    if (pool == Pool::cold) vdxFramePool().trim();
    VdxVideo video = parseVdxFromSpan("bench", clip.file);
    const auto start = Clock::now();
    decodeVdxFrames(video);
    const double taken = seconds(start);
    if (video.rgbFrames.size() != frames) {
        std::fprintf(stderr, "decoded %zu frames, expected %d\n", video.rgbFrames.size(), frames);
        std::exit(1);
    }
    return taken;
}

inline double streamSeconds(const Clip& clip) {
    VdxVideo loose = parseVdxFromSpan("bench", clip.file);
    VdxStream stream(loose);
    const auto start = Clock::now();
    int shown = 0;
    while (decodeNextVdxFrame(stream)) ++shown;
    const double taken = seconds(start);
    if (shown != frames) {
        std::fprintf(stderr, "streamed %d frames, expected %d\n", shown, frames);
        std::exit(1);
    }
    return taken;
}

// Only the expansion of the video's coded chunks, as the decoders do it.
inline double expandSeconds(const Clip& clip) {
    VdxVideo video = parseVdxFromSpan("bench", clip.file);
    std::vector<std::uint8_t> scratch;
    const auto start = Clock::now();
    for (const VdxChunk& chunk : video.chunks) {
        if (!chunk.isCompressed()) continue;
        if (!decompressLzssInto(chunk.payload, chunk.lengthMask, chunk.lengthBits, vdxLzssOutputLimit, scratch)
                 .ok()) {
            std::fprintf(stderr, "a coded chunk did not expand\n");
            std::exit(1);
        }
        touch(scratch.data());
    }
    return seconds(start);
}

// Only the painting of the video's delta payloads (expanded beforehand) over
// one frame, as the streaming decoder does it.
inline double paintSeconds(const Clip& clip) {
    VdxVideo video = parseVdxFromSpan("bench", clip.file);
    std::vector<Bytes> deltas;
    std::vector<std::uint8_t> scratch;
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type != vdxChunkDelta) continue;
        if (!chunk.isCompressed()) {
            deltas.emplace_back(chunk.payload.begin(), chunk.payload.end());
        } else if (decompressLzssInto(chunk.payload, chunk.lengthMask, chunk.lengthBits, vdxLzssOutputLimit, scratch)
                       .ok()) {
            deltas.push_back(scratch);
        }
    }
    Bytes rgb(rgbBytes, 0), index(indexBytes, 0);
    VdxPalette palette{};
    const auto start = Clock::now();
    for (const Bytes& delta : deltas) {
        if (!applyVdxDelta(delta, palette, rgb, width, index, {}, {})) {
            std::fprintf(stderr, "a delta did not apply\n");
            std::exit(1);
        }
        touch(rgb.data());
    }
    return seconds(start);
}

inline std::vector<Clip> makeClips() {
    std::vector<Clip> clips;
    clips.push_back(makeClip("delta-heavy", ClipKind::deltaHeavy, 2));
    clips.push_back(makeClip("all-bitmap", ClipKind::allBitmap, 1));
    clips.push_back(makeClip("repeat-heavy", ClipKind::repeatHeavy, 3));
    return clips;
}

// Decodes on the paint path of that name from now on.
inline bool usePathNamed(const std::string& name) {
    for (const VdxPaintPath path : vdxSupportedPaintPaths()) {
        if (name == vdxPaintPathName(path)) return useVdxPaintPath(path);
    }
    std::fprintf(stderr, "no paint path named %s on this processor\n", name.c_str());
    return false;
}

// One (video, decoder, pool) over and over, for a profiler.
inline int profileOne(const std::vector<Clip>& clips, const std::string& label, const std::string& decoder,
                      const std::string& pool) {
    for (const Clip& clip : clips) {
        if (label != clip.label) continue;
        std::vector<double> times;
        for (int run = 0; run < 60; ++run) {
            times.push_back(decoder == "stream" ? streamSeconds(clip)
                            : decoder == "lzss" ? expandSeconds(clip)
                            : decoder == "paint" ? paintSeconds(clip)
                                                : wholeDecodeSeconds(clip, pool == "cold" ? Pool::cold : Pool::warm));
        }
        std::printf("%s %s %s: %.0f frames/s (best run %.0f)\n", clip.label, decoder.c_str(), pool.c_str(),
                    frames / median(times), frames / *std::min_element(times.begin(), times.end()));
        return 0;
    }
    std::fprintf(stderr, "no video named %s\n", label.c_str());
    return 2;
}

inline int run(int argc, char** argv, const MemoryProbe& memory) {
    const std::vector<Clip> clips = makeClips();
    if (argc == 4 || argc == 5) {
        if (argc == 5 && !usePathNamed(argv[4])) return 2;
        return profileOne(clips, argv[1], argv[2], argv[3]);
    }
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;

    // First, before any other decode: the resident memory one 300-frame video
    // takes to decode and keep (a cold pool, as at the game's start).
    const std::uint64_t residentBefore = memory.resident();
    const bool peakReset = memory.resetPeak();
    std::uint64_t peak = 0;
    {
        VdxVideo video = parseVdxFromSpan("bench", clips[0].file);
        decodeVdxFrames(video);
        peak = memory.peak();
    }

    std::printf("%d frames of %dx%d per video (a frame is %zu bytes: RGB24 and index plane), one core, "
                "medians of %d runs\n\n",
                frames, width, height, rgbBytes + indexBytes, runs);
    const double warmCopy = warmFrameCopyPerSecond(runs);
    const double limit = slotCopyPerSecond(runs);
    const double fresh = freshAllocationPerSecond(runs);
    const double frameGb = static_cast<double>(rgbBytes + indexBytes) / 1e9;
    std::printf("%-44s %10s %9s\n", "memory", "frames/s", "GB/s");
    std::printf("%-44s %10.0f %9.1f\n", "plain copy of one warm frame", warmCopy, warmCopy * frameGb);
    std::printf("%-44s %10.0f %9.1f   <- the limit\n", "copy into 300 warm frame slots", limit, limit * frameGb);
    std::printf("%-44s %10.0f %9.1f\n\n", "fresh allocation + copy per frame", fresh, fresh * frameGb);

    // Each decoder on the widest paint path this processor runs and on the
    // portable one, to show what the vector path gives.
    std::vector<VdxPaintPath> paths{vdxPaintPath()};
    if (paths[0] != VdxPaintPath::scalar) paths.push_back(VdxPaintPath::scalar);
    std::printf("%-13s %-7s %-5s %-6s %9s %10s %9s %12s\n", "video", "decoder", "pool", "path", "file KB", "frames/s",
                "of limit", "pictures/s");
    for (const VdxPaintPath path : paths) {
        useVdxPaintPath(path);
        for (const Clip& clip : clips) {
            std::vector<double> cold, warm, streamed;
            wholeDecodeSeconds(clip, Pool::warm);  // fills the pool for the first warm run
            for (int run = 0; run < runs; ++run) {
                warm.push_back(wholeDecodeSeconds(clip, Pool::warm));
                cold.push_back(wholeDecodeSeconds(clip, Pool::cold));
                streamed.push_back(streamSeconds(clip));
            }
            const struct {
                const char* decoder;
                const char* pool;
                double seconds;
            } rows[] = {
                {"whole", "cold", median(cold)}, {"whole", "warm", median(warm)}, {"stream", "-", median(streamed)}};
            for (const auto& row : rows) {
                const double perSecond = frames / row.seconds;
                std::printf("%-13s %-7s %-5s %-6s %9zu %10.0f %9.2f %12.0f\n", clip.label, row.decoder, row.pool,
                            vdxPaintPathName(path), clip.file.size() / 1024, perSecond, perSecond / limit,
                            clip.pictures / row.seconds);
            }
        }
    }
    useVdxPaintPath(paths[0]);
    const VdxFramePool::Counts counts = vdxFramePool().counts();
    std::printf("\nframe pool: %llu buffers taken warm, %llu allocated; %.0f MiB retained of %.0f MiB\n",
                static_cast<unsigned long long>(counts.reused), static_cast<unsigned long long>(counts.allocated),
                counts.retainedBytes / mib, counts.capacityBytes / mib);
    std::printf("peak resident memory decoding one 300-frame %s video: %.0f MiB (%.0f MiB before the decode%s)\n",
                clips[0].label, peak / mib, residentBefore / mib,
                peakReset ? "" : "; the peak is the whole process's");
    return 0;
}

}  // namespace vdxbench
