#pragma once
// The body of the new-game benchmark, shared by the native program
// (bench_new_game.cpp) and the Windows one (win32/bench_new_game.cpp), on the
// steady clock with a back end that only notes what it is given, frames
// paced by sleeping as the window would:
//  - a hotspot click to the next video's first frame presented, less that
//    video's decode (60 frames of 640x320), aim <= 5 ms;
//  - the intro's predecode (three videos of 30 frames, a picture and
//    deltas) on its task while startNewGame plays them: its elapsed time
//    against the sum of the videos' one-core decode times, aim <= 1.1 x; the
//    first handoff wait; how late each later intro video's first frame is
//    after the previous one's last frame ended, aim within one display
//    period (16.7 ms at 60 Hz);
//  - the predecode task's frames per second while the game thread plays
//    (and first decodes) a room video at 15 frames per second, against its
//    rate alone, aim >= 90 %; the played video's pacing, aim within 17.7 ms,
//    none skipped.
//
// Memory the process has not touched yet costs a decode about as much again
// as the decoding itself (every new page faults and is zeroed), so each
// figure compares runs that start from the same frame pool: the one-core
// decodes of the intro are taken both from a warm pool (each video decoded
// twice, the second timed) and holding all three videos from the emptied
// pool the task then starts from, as the task holds them; the task's rate is
// taken alone and beside the played video from a pool stocked with enough
// buffers for both, and again from an emptied one.
//
//   bench_new_game [runs]     medians of `runs` (default 5)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/game_input.h"
#include "engine/new_game.h"
#include "engine/renderer_selection.h"
#include "engine/script_transitions.h"
#include "engine/vdx_playback.h"
#include "engine/video_command.h"
#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "video/vdx_decode.h"
#include "video/vdx_frame_pool.h"

namespace newgamebench {

using namespace tavrin;
using testing::Bytes;
using testing::ChunkSpec;
using testing::Picture;
using Clock = std::chrono::steady_clock;

// The state the benchmarks run the engine on.
inline EngineState engine;
inline std::vector<std::pair<Clock::time_point, int>> presents;  // time and the picture's first byte

inline void noteFrame(const PresentTarget&, PresentedFrame frame) {
    presents.emplace_back(Clock::now(), frame.empty() ? -1 : int(frame[0]));
}
inline void initialise(const PresentTarget&) {}
inline void shutdownBackend() {}
inline const RendererBackendTable benchTable{
    RendererOperations{initialise, nullptr, noteFrame, nullptr, shutdownBackend},
    RendererOperations{initialise, nullptr, noteFrame, nullptr, shutdownBackend}};

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The mean of whole milliseconds read from log lines is finer than their median.
inline double mean(const std::vector<double>& values) {
    double total = 0.0;
    for (double value : values) total += value;
    return values.empty() ? 0.0 : total / static_cast<double>(values.size());
}

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

inline testing::Palette greyPalette() {
    testing::Palette palette{};
    for (int i = 0; i < 256; ++i) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = std::uint8_t(i);
    return palette;
}

// Frame n a whole coded picture in index `first` + n (wrapping below 251).
inline Bytes pictureVideo(int frames, std::uint8_t first) {
    std::vector<ChunkSpec> chunks;
    for (int n = 0; n < frames; ++n) {
        Picture picture{640, 320, Bytes(640 * 320, std::uint8_t((first + n) % 250 + 1))};
        chunks.push_back(testing::bitmapChunk(picture, greyPalette(), true));
    }
    return testing::buildVdx(chunks, 15);
}

// A coded picture, then deltas: each repaints the top-left block in index
// `first` + n (telling the frames apart) and moves a 64-row band over the
// picture, as an intro's camera moves do.
inline Bytes deltaVideo(int frames, std::uint8_t first) {
    Picture from{640, 320, Bytes(640 * 320, 0)};
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 640; ++x) from.at(x, y) = std::uint8_t((x / 8 + y / 8) % 200 + 20);
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) from.at(x, y) = first;
    }
    std::vector<ChunkSpec> chunks{testing::bitmapChunk(from, greyPalette(), true)};
    for (int n = 1; n < frames; ++n) {
        Picture to = from;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) to.at(x, y) = std::uint8_t(first + n);
        }
        const int top = 16 + (n * 24) % 240;
        for (int y = top; y < top + 64; ++y) {
            for (int x = 16; x < 640; ++x) to.at(x, y) = std::uint8_t((x / 8 + y / 8 + n) % 200 + 20);
        }
        chunks.push_back(testing::deltaChunk(testing::encodeDelta(from, to), true));
        from = to;
    }
    return testing::buildVdx(chunks, 15);
}

constexpr int introVideoCount = 3;
constexpr int introFrames = 30;
constexpr std::uint16_t roomRef = 0x1400;
constexpr std::uint16_t firstIntroRef = 0x1401;
constexpr std::uint16_t playedRef = 0x1404;
constexpr std::uint8_t introColour[introVideoCount] = {1, 61, 121};

struct Fixture {
    testing::TempDir dir{"tavrin-bench-new-game"};
    Bytes room = pictureVideo(60, 0);
    std::vector<Bytes> intro;
    Bytes played = pictureVideo(60, 100);
    std::uint16_t roomEntry = 0;

    Fixture() {
        std::vector<testing::HvbMember> members{{"room.vdx", room}};
        for (int v = 0; v < introVideoCount; ++v) {
            intro.push_back(deltaVideo(introFrames, introColour[v]));
            members.push_back({"intro" + std::to_string(v) + ".vdx", intro.back()});
        }
        members.push_back({"played.vdx", played});
        testing::writeHvbPair(dir.path(), "FH", testing::buildHvb(members));
        setAssetRoot(dir.path());

        // The main menu at 1 (a hotspot over the band to the room), the room,
        // and the new game's three videos at its fixed address.
        std::vector<std::uint8_t> s{0x00, 0x0B, 0x0D, 0, 0, 80, 0, 0x7F, 0x02, 0x8F, 0x01, 0, 0, 3, 0x13};
        roomEntry = static_cast<std::uint16_t>(s.size());
        s[11] = static_cast<std::uint8_t>(roomEntry & 0xFF);
        s[12] = static_cast<std::uint8_t>(roomEntry >> 8);
        for (std::uint8_t b : {0x09, roomRef & 0xFF, roomRef >> 8, 0x0B, 0x13}) s.push_back(b);
        s.resize(newGameTarget, 0x00);
        for (int v = 0; v < introVideoCount; ++v) {
            const int ref = firstIntroRef + v;
            for (int b : {0x48, 15, 0x09, ref & 0xFF, ref >> 8}) s.push_back(static_cast<std::uint8_t>(b));
        }
        s.push_back(0x0B);
        s.push_back(0x13);
        Result<QsxRuntime> runtime =
            makeQsxRuntimeFromBytes(s, std::filesystem::path("data") / "SCRIPT.QSX", dir.path(), 0, 0, 0);
        if (!runtime.ok()) {
            std::fprintf(stderr, "bench_new_game: %s\n", runtime.error().c_str());
            std::exit(1);
        }
        engine.session.qsxRuntime.emplace(std::move(runtime).value());
    }
    ~Fixture() { engine.session.qsxRuntime.reset(); }
};

// A fresh engine state with the fixture's script, presenting through the
// noting back end.
inline void freshState() {
    std::optional<QsxRuntime> runtime = std::move(engine.session.qsxRuntime);
    engine = EngineState{};
    engine.session.qsxRuntime = std::move(runtime);
    engine.window.rendererTable = &benchTable;
    engine.window.rendererReady = true;
    engine.clientWidth = 640;
    engine.clientHeight = 320;
    engine.screenIndices.assign(640 * 480, 0);
    engine.screenValid = true;
    engine.screen.previousVideoWasTransition = false;
    engine.window.quitRequested = false;
    presents.clear();
    clearLog();
}

// A number after `key` in the first log line holding it (-1: none).
inline double logValue(const std::string& key) {
    for (const std::string& line : logSnapshot()) {
        const std::size_t at = line.find(key);
        if (at != std::string::npos) return std::strtod(line.c_str() + at + key.size(), nullptr);
    }
    return -1.0;
}

// One video parsed from its bytes (as the task does after reading them from
// the archive) and decoded on this thread, both steps timed from the same
// call; `kept`, when given, holds the decoded video afterwards.
struct OneCore {
    double parse = 0.0;
    double decode = 0.0;
};

inline OneCore oneCoreDecode(const Bytes& bytes, std::vector<VdxVideo>* kept = nullptr) {
    const auto t0 = Clock::now();
    VdxVideo video = parseVdxFromSpan("bench", bytes);
    const auto t1 = Clock::now();
    decodeVdxFrames(video);
    const OneCore times{ms(t1 - t0), ms(Clock::now() - t1)};
    if (kept) kept->push_back(std::move(video));
    return times;
}

inline double oneCoreDecodeMs(const Bytes& bytes) { return oneCoreDecode(bytes).decode; }

// Gives the frame pool `pairs` warm buffers of each 640x320 frame's two sizes
// (the pool keeps what comes back outside a video's release).
inline void stockFramePool(std::size_t pairs) {
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> taken;
    for (std::size_t i = 0; i < pairs; ++i) {
        for (const std::size_t size : {std::size_t{640 * 320 * 3}, std::size_t{640 * 320}}) {
            taken.push_back(vdxFramePool().take(size));
            std::fill(taken.back()->begin(), taken.back()->end(), std::uint8_t{0});
        }
    }
}

inline std::uint64_t freshFrameBuffers() { return vdxFramePool().counts().allocated; }

inline void pacedPresents() {
    engine.platform.waitForInput = [](std::uint32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

inline void benchClick(Fixture& fixture, int runs) {
    std::vector<double> decodes, firsts;
    for (int i = 0; i < runs * 3; ++i) {
        decodes.push_back(oneCoreDecodeMs(fixture.room));
        freshState();
        if (!engine.session.qsxRuntime->followTarget(1).ok()) std::exit(1);
        // Ends the playback at its first pump, after the first frame is up.
        engine.platform.pumpMessages = [](EngineState&) { return false; };
        const auto t0 = Clock::now();
        handleLeftClick(engine, 320, 160);
        if (!presents.empty()) firsts.push_back(ms(presents.front().first - t0));
    }
    const double decode = median(decodes), first = median(firsts);
    std::printf("click to first frame: %.2f ms, decode %.2f ms, difference %.2f ms (aim <= 5 ms; %zu of %d runs "
                "showed a frame)\n",
                first, decode, first - decode, firsts.size(), runs * 3);
    engine.platform.pumpMessages = nullptr;
}

// Before the intro's held decodes and before the new game: a pool stocked
// with a buffer of each size for every intro frame, or an emptied one.
inline void poolForIntroRun(bool stocked) {
    vdxFramePool().trim();
    if (stocked) stockFramePool(std::size_t{introVideoCount} * introFrames);
}

inline void benchIntro(Fixture& fixture, int runs, bool stocked) {
    std::vector<double> sums, parsedSums, keptSums, elapsed, waits, gaps;
    std::vector<double> keptFresh, taskFresh;
    const double interval = 1000.0 / 15.0;
    for (int i = 0; i < runs; ++i) {
        // Warm: the second decode of each video takes the buffers the first gave back.
        double sum = 0.0, parsedSum = 0.0;
        for (const Bytes& video : fixture.intro) {
            oneCoreDecode(video);
            const OneCore times = oneCoreDecode(video);
            sum += times.decode;
            parsedSum += times.parse + times.decode;
        }
        sums.push_back(sum);
        parsedSums.push_back(parsedSum);

        // Held: the three one after another, kept as the task keeps them, on
        // a new thread of their own as the task is (a new thread may be
        // given other memory than this one). Every other run takes it after
        // the new game: whichever goes first may find less memory the
        // allocator already has.
        const auto held = [&] {
            double keptSum = 0.0;
            poolForIntroRun(stocked);
            const std::uint64_t keptBefore = freshFrameBuffers();
            std::thread([&] {
                std::vector<VdxVideo> kept;
                for (const Bytes& video : fixture.intro) {
                    const OneCore times = oneCoreDecode(video, &kept);
                    keptSum += times.parse + times.decode;
                }
            }).join();
            keptFresh.push_back(static_cast<double>(freshFrameBuffers() - keptBefore));
            keptSums.push_back(keptSum);
        };
        if (i % 2 == 0) held();

        freshState();
        engine.mainMenu = true;
        engine.platform.pumpMessages = [](EngineState&) { return true; };
        pacedPresents();
        poolForIntroRun(stocked);
        const std::uint64_t before = freshFrameBuffers();
        startNewGame(engine);
        taskFresh.push_back(static_cast<double>(freshFrameBuffers() - before));
        elapsed.push_back(logValue("intro preload complete: ") < 0 ? -1.0 : logValue("elapsed=") * 1000.0);
        waits.push_back(logValue("handoff wait=") * 1000.0);

        // Each video's first frame against the end of the previous one's last.
        for (int v = 1; v < introVideoCount; ++v) {
            const int previousLast = introColour[v - 1] + introFrames - 1;
            Clock::time_point lastShown{}, nextFirst{};
            for (const auto& [time, value] : presents) {
                if (value == previousLast && lastShown == Clock::time_point{}) lastShown = time;
                if (value == introColour[v] && nextFirst == Clock::time_point{}) nextFirst = time;
            }
            if (lastShown != Clock::time_point{} && nextFirst != Clock::time_point{}) {
                gaps.push_back(ms(nextFirst - lastShown) - interval);
            }
        }
        engine.platform.waitForInput = nullptr;
        engine.platform.pumpMessages = nullptr;
        if (i % 2 != 0) held();
    }
    const double sum = median(sums), parsedSum = median(parsedSums), keptSum = median(keptSums);
    const double took = median(elapsed);
    std::printf("intro predecode, %s: elapsed %.2f ms (the log line's whole ms; mean %.2f ms), first handoff wait "
                "%.2f ms (aim elapsed <= 1.1 x the one-core sum)\n",
                stocked ? "pool stocked for its frames" : "emptied pool", took, mean(elapsed), median(waits));
    std::printf("  one-core, warm pool: decode sum %.2f ms (ratio %.2f), with parsing %.2f ms (ratio %.2f)\n", sum,
                sum > 0 ? took / sum : 0.0, parsedSum, parsedSum > 0 ? took / parsedSum : 0.0);
    std::printf("  one-core, the three held as the task holds them, from the same pool: parse and decode sum %.2f "
                "ms (ratio %.2f); new frame buffers %.0f there, %.0f for the whole new game\n",
                keptSum, keptSum > 0 ? took / keptSum : 0.0, median(keptFresh), median(taskFresh));
    std::printf("later intro videos start after the previous end: p50 %.2f ms, worst %.2f ms over %zu starts "
                "(aim within 16.7 ms)\n",
                percentile(gaps, 0.5), gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()),
                gaps.size());
}

constexpr int rateRepeats = 6;

// The task's frames per second over a transition of the intro's videos
// repeated `rateRepeats` times, with the game thread playing `play`
// meanwhile. The pool is stocked with buffers for the task's frames and the
// played video's (both then decode into warm memory), or emptied (both fault
// in every buffer); either after the engine state let go of the previous
// run's video, whose frames would otherwise be there for one run only.
struct TaskRate {
    double framesPerSecond = 0.0;
    double freshBuffers = 0.0;  // taken new while the task ran (the played video's too)
};

inline TaskRate taskRate(bool warm, const std::function<void()>& play) {
    QsxTransition transition;
    for (int r = 0; r < rateRepeats; ++r) {
        for (int v = 0; v < introVideoCount; ++v) {
            const QsxVideoCommand video{static_cast<std::uint16_t>(firstIntroRef + v), 0, 0};
            transition.commands.push_back(video);
            transition.videos.push_back(video);
        }
    }
    freshState();
    vdxFramePool().trim();
    if (warm) stockFramePool(std::size_t{rateRepeats} * introVideoCount * introFrames + 60);
    const std::uint64_t before = freshFrameBuffers();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    PredecodeFuture future =
        startIntroPredecode(transition, snapshotPreloadContext(engine),
                            std::optional<QsxRuntime>(*engine.session.qsxRuntime), cancel);
    if (play) play();
    std::size_t frames = 0;
    for (const PreparedQsxVideo& entry : future.get()) frames += entry.video ? entry.video->rgbFrames.size() : 0;
    const double seconds = logValue("elapsed=");
    return TaskRate{seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
                    static_cast<double>(freshFrameBuffers() - before)};
}

inline void benchDecodeDuringPlayback(int runs, bool warm) {
    std::vector<double> alone, beside, late, aloneFresh, besideFresh;
    int skipped = 0;
    const double interval = 1000.0 / 15.0;
    for (int i = 0; i < runs; ++i) {
        const TaskRate byItself = taskRate(warm, nullptr);
        alone.push_back(byItself.framesPerSecond);
        aloneFresh.push_back(byItself.freshBuffers);
        const TaskRate besideVideo = taskRate(warm, [&] {
            engine.platform.pumpMessages = [](EngineState&) { return true; };
            pacedPresents();
            playQsxVideo(engine, QsxVideoCommand{playedRef, 0, 15}, false, nullptr);
            // Lateness of each frame's first showing after the first frame.
            Clock::time_point first{};
            int previous = -1, expected = 0;
            for (const auto& [time, value] : presents) {
                if (value == previous) continue;
                if (first == Clock::time_point{}) first = time;
                const int frame = value - 101;
                if (frame != expected) ++skipped;
                expected = frame + 1;
                late.push_back(ms(time - first) - frame * interval);
                previous = value;
            }
            engine.platform.waitForInput = nullptr;
            engine.platform.pumpMessages = nullptr;
        });
        beside.push_back(besideVideo.framesPerSecond);
        besideFresh.push_back(besideVideo.freshBuffers);
    }
    vdxFramePool().trim();
    const double a = median(alone), b = median(beside);
    std::printf("predecode task, %s: %.0f frames/s alone, %.0f frames/s while a video plays, %.0f %% (aim >= 90 %%); "
                "new frame buffers %.0f alone, %.0f beside\n",
                warm ? "pool stocked for both" : "emptied pool", a, b, a > 0 ? 100.0 * b / a : 0.0,
                median(aloneFresh), median(besideFresh));
    std::printf("the played video's frames first shown late: p50 %.2f ms, p99 %.2f ms, worst %.2f ms; %d skipped "
                "(aim within 17.7 ms, none skipped)\n",
                percentile(late, 0.5), percentile(late, 0.99),
                late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()), skipped);
}

inline int run(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    engine.window.rendererTable = &benchTable;
    engine.window.rendererReady = true;
    Fixture fixture;
    benchClick(fixture, runs);
    for (const bool stocked : {true, false}) benchIntro(fixture, runs, stocked);
    for (const bool warm : {true, false}) benchDecodeDuringPlayback(runs, warm);
    return 0;
}

}  // namespace newgamebench
