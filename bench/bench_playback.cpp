// Modal playback and fades, natively on the steady clock with a back end that
// only notes what it is given:
//  - one fade picture (640x320 RGB), aim <= 0.3 ms, and a whole colour fade,
//    aim 1,056 ms within one display period;
//  - a script video command to its first frame presented, less the video's
//    decode (timed inside the command), aim <= 5 ms (60 frames of 640x320);
//  - pacing at 15 and 26 frames per second over 300 frames at a 60 Hz display:
//    how late each frame is first shown after start + n x interval (p50, p99,
//    worst), and frames skipped or shown twice in a row.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/renderer_selection.h"
#include "engine/screen_fades.h"
#include "engine/vdx_playback.h"
#include "engine/video_command.h"
#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/vdx_writer.h"
#include "video/vdx_decode.h"

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

// The state the benchmarks run the engine on.
EngineState engine;

std::vector<std::pair<Clock::time_point, int>> presents;

void noteFrame(const PresentTarget&, PresentedFrame frame) {
    presents.emplace_back(Clock::now(), frame.empty() ? -1 : int(frame[0]));
}
void initialise(const PresentTarget&) {}
void shutdownBackend() {}

const RendererBackendTable benchTable{RendererOperations{initialise, nullptr, noteFrame, nullptr, shutdownBackend},
                                      RendererOperations{initialise, nullptr, noteFrame, nullptr, shutdownBackend}};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

// Frame n is drawn in palette index n % 250 + 1, palette entry i = (i, i, i).
tavrin::testing::Bytes clip(int frames, std::uint16_t fps) {
    tavrin::testing::Palette palette{};
    for (int i = 0; i < 256; ++i) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = std::uint8_t(i);
    std::vector<tavrin::testing::ChunkSpec> chunks;
    for (int n = 0; n < frames; ++n) {
        tavrin::testing::Picture picture{640, 320, tavrin::testing::Bytes(640 * 320, std::uint8_t(n % 250 + 1))};
        chunks.push_back(tavrin::testing::bitmapChunk(picture, palette, true));
    }
    return tavrin::testing::buildVdx(chunks, fps);
}

void benchFadePicture() {
    std::vector<std::uint8_t> source(614400), out(614400);
    std::mt19937 random(7);
    for (auto& b : source) b = std::uint8_t(random());
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        const auto t0 = Clock::now();
        fadePixels(source, out, i % 2 == 0, unsigned(i % 17));
        times.push_back(ms(Clock::now() - t0));
    }
    std::printf("fade picture: p50 %.3f ms, p99 %.3f ms (aim <= 0.3 ms)\n", percentile(times, 0.5),
                percentile(times, 0.99));

    VdxVideo video = parseVdxFromVector("white", clip(1, 15));
    decodeVdxFrames(video);
    video.decoded = true;
    engine.viewVideo = std::make_unique<VdxVideo>(std::move(video));
    presents.clear();
    const auto t0 = Clock::now();
    fadeScreen(engine, false);
    std::printf("whole fade: %.1f ms, %zu pictures (aim 1,056 ms within 16.7 ms, 17 pictures)\n",
                ms(Clock::now() - t0), presents.size());
}

// When each log line of the command was added: the command logs its request
// just before the decode and "QSX video decoded" just after it, so the decode
// is timed inside the command itself, on the frame buffers it really gets.
std::vector<Clock::time_point> logTimes;

void noteLogTime() { logTimes.push_back(Clock::now()); }

// The time of the line that starts with `text` after its prefix, if any.
std::optional<Clock::time_point> loggedAt(const std::vector<std::string>& lines, const char* text) {
    for (std::size_t i = 0; i < lines.size() && i < logTimes.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return logTimes[i];
    }
    return std::nullopt;
}

void benchVideoCommand() {
    tavrin::testing::TempDir dir("tavrin-bench-playback");
    const tavrin::testing::Bytes bytes = clip(60, 15);
    tavrin::testing::writeHvbPair(dir.path(), "FH", tavrin::testing::buildHvb({{"room.vdx", bytes}}));
    setAssetRoot(dir.path());
    Result<QsxRuntime> runtime = makeQsxRuntimeFromBytes(tavrin::testing::qsxScript({"2A"}),
                                                         std::filesystem::path("data") / "SCRIPT.QSX", dir.path(), 0, 0, 0);
    if (!runtime.ok()) {
        std::fprintf(stderr, "bench_playback: %s\n", runtime.error().c_str());
        std::exit(1);
    }
    engine.session.qsxRuntime.emplace(std::move(runtime).value());

    // The first command decodes into new memory; later ones into the frames
    // the view before last gave back, as one room follows another in a game.
    std::vector<double> totals, decodes, rests;
    double firstTotal = 0.0, firstDecode = 0.0;
    logTimes.reserve(64);
    setLogListener(noteLogTime);
    for (int i = 0; i < 16; ++i) {
        presents.clear();
        engine.window.quitRequested = false;
        clearLog();
        logTimes.clear();
        // Ends the playback at its first pump, after the first frame is up.
        engine.platform.pumpMessages = [](EngineState&) { return false; };
        const auto t0 = Clock::now();
        playQsxVideo(engine, QsxVideoCommand{0x1400, 0, 0}, false, nullptr);
        const std::vector<std::string> lines = logSnapshot();
        const auto requested = loggedAt(lines, "QSX video request");
        const auto decoded = loggedAt(lines, "QSX video decoded");
        if (presents.empty() || !requested || !decoded || lines.size() != logTimes.size()) {
            std::fprintf(stderr, "bench_playback: the video command showed no frame or logged other lines\n");
            std::exit(1);
        }
        const double total = ms(presents.front().first - t0);
        const double decode = ms(*decoded - *requested);
        if (i == 0) {
            firstTotal = total;
            firstDecode = decode;
            continue;
        }
        totals.push_back(total);
        decodes.push_back(decode);
        rests.push_back(total - decode);
    }
    setLogListener(nullptr);
    std::printf("video command to first frame: first command %.2f ms, decode %.2f ms, difference %.2f ms; "
                "next %zu: p50 %.2f ms, decode p50 %.2f ms, difference p50 %.3f ms, worst %.3f ms (aim <= 5 ms)\n",
                firstTotal, firstDecode, firstTotal - firstDecode, totals.size(), percentile(totals, 0.5),
                percentile(decodes, 0.5), percentile(rests, 0.5), *std::max_element(rests.begin(), rests.end()));
    engine.platform.pumpMessages = nullptr;
    engine.session.qsxRuntime.reset();
}

void benchPacing(double rate) {
    VdxVideo video = parseVdxFromVector("paced", clip(300, 15));
    decodeVdxFrames(video);
    video.decoded = true;
    video.rateOverride = static_cast<std::uint8_t>(rate);
    engine.platform.waitForInput = [](std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
    engine.platform.pumpMessages = [](EngineState&) { return true; };
    presents.clear();
    engine.lastPresent = {};
    const auto start = Clock::now();
    playVdxToEnd(engine, "paced", &video);
    const auto interval = std::chrono::microseconds(frameInterval(rate));

    std::vector<double> late;
    int skipped = 0, doubled = 0, previous = -1;
    int frame = -1;
    for (const auto& [time, value] : presents) {
        if (value == previous) continue;  // the same picture presented again
        // Index n % 250 + 1 back to the frame number, counting wraps.
        const int next = frame + 1;
        if (value != next % 250 + 1) {
            ++skipped;
            frame = next;
            while (frame % 250 + 1 != value && frame < 400) ++frame;
        } else {
            frame = next;
        }
        late.push_back(ms(time - (start + frame * interval)));
        previous = value;
    }
    for (std::size_t i = 1; i < presents.size(); ++i) doubled += presents[i].second == presents[i - 1].second ? 1 : 0;
    std::printf("pacing at %.0f frames/s: %zu frames shown, first shown late p50 %.2f ms, p99 %.2f ms, worst %.2f ms; "
                "%d skipped, %d presented again (aim: within 17.7 ms, none skipped)\n",
                rate, late.size(), percentile(late, 0.5), percentile(late, 0.99),
                late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()), skipped, doubled);
    engine.platform.waitForInput = nullptr;
    engine.platform.pumpMessages = nullptr;
}

// A fresh engine state presenting through the noting back end.
void freshEngine() {
    engine = EngineState{};
    engine.window.rendererTable = &benchTable;
    engine.window.rendererReady = true;
}

}  // namespace

int main() {
    freshEngine();
    engine.clientWidth = 640;
    engine.clientHeight = 320;
    benchFadePicture();
    freshEngine();
    benchVideoCommand();
    freshEngine();
    benchPacing(15.0);
    freshEngine();
    benchPacing(26.0);
    return 0;
}
