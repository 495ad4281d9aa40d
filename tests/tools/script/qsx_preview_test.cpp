#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/asset_root.h"
#include "core/utf8_path.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/vdx_writer.h"
#include "tools/script/qsx_preview.h"
#include "tools/script/qsx_preview_video.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

// A data folder as the preview's data root for one test.
struct DataRoot {
    TempDir dir{"tavrin-qsx-preview"};
    fs::path previous = getAssetRoot();
    DataRoot() { setAssetRoot(dir.path()); }
    ~DataRoot() { setAssetRoot(previous); }
};

// A small video of `frames` frames (the first a bitmap, the others repeats)
// whose first pixel's palette colour tells the videos apart.
Bytes clip(int frames, std::uint8_t shade, Bytes samples = {}) {
    std::mt19937 random(shade);
    testing::Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = shade;
    testing::Picture picture{8, 4, Bytes(32, 0)};
    std::vector<testing::ChunkSpec> chunks{testing::bitmapChunk(picture, palette)};
    for (int i = 1; i < frames; ++i) chunks.push_back(testing::repeatChunk());
    if (!samples.empty()) chunks.push_back(testing::audioChunk(samples));
    return testing::buildVdx(chunks);
}

std::uint8_t firstRed(const VdxVideo& video) { return (*video.rgbFrames.at(0))[0]; }

TEST(QsxPreviewVideo, DecodesAReferenceFromItsArchive) {
    DataRoot root;
    testing::writeHvbPair(root.dir.path(), "B",
                          testing::buildHvb({{"one.vdx", clip(2, 10)}, {"two.vdx", clip(3, 20)}}));
    const std::optional<VdxVideo> video = decodeVdxByRef(0x0401);  // B, entry 1
    ASSERT_TRUE(video);
    EXPECT_EQ(video->name, "two");
    EXPECT_EQ(video->rgbFrames.size(), 3u);
    EXPECT_EQ(firstRed(*video), 20);
}

TEST(QsxPreviewVideo, ReferencesThatNameNoReadableEntryGiveNothing) {
    DataRoot root;
    testing::writeHvbPair(root.dir.path(), "AT", testing::buildHvb({{"a.vdx", clip(1, 5)}}));
    EXPECT_TRUE(decodeVdxByRef(0x0000));
    struct Case {
        const char* what;
        std::uint16_t reference;
    };
    const Case cases[] = {
        {"entry past the index", 0x0001},
        {"archive 21", 21 << 10},
        {"archive 63", 0xFC00},
        {"archive without an index", 0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeVdxByRef(c.reference));
    }
}

TEST(QsxPreviewVideo, ReadsTheLowerCaseArchiveWhenTheUpperCaseOneIsMissing) {
    DataRoot root;
    const fs::path rl = testing::writeHvbPair(root.dir.path(), "CH", testing::buildHvb({{"c.vdx", clip(2, 30)}}));
    fs::rename(root.dir / "CH.HVB", root.dir / "CH.hvb");
    const std::optional<VdxVideo> video = decodeVdxByRef(2 << 10);
    ASSERT_TRUE(video);
    EXPECT_EQ(firstRed(*video), 30);
    fs::remove(root.dir / "CH.hvb");
    EXPECT_FALSE(decodeVdxByRef(2 << 10));
    EXPECT_FALSE(readEntryBytes(rl, RlEntry{"c.vdx", 0, 4}));
}

TEST(QsxPreviewVideo, EntriesOutsideTheArchiveAreNotRead) {
    DataRoot root;
    const Bytes data = clip(1, 40);
    const fs::path rl = testing::writeHvbPair(root.dir.path(), "D", testing::buildHvb({{"d.vdx", data}}));
    const std::uint64_t size = data.size();
    struct Case {
        const char* what;
        RlEntry entry;
        bool readable;
    };
    const Case cases[] = {
        {"the whole archive", {"d.vdx", 0, size}, true},
        {"the last byte", {"d.vdx", size - 1, 1}, true},
        {"empty at the end", {"d.vdx", size, 0}, true},
        {"one byte short", {"d.vdx", 0, size + 1}, false},
        {"offset past the end", {"d.vdx", size + 1, 0}, false},
        {"damaged length", {"d.vdx", 0, 0xFFFFFFFFu}, false},
        {"offset and length that wrap", {"d.vdx", 0xFFFFFFFFFFFFFFF0ull, 0x20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = readEntryBytes(rl, c.entry);
        EXPECT_EQ(bytes.has_value(), c.readable);
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.entry.length);
        }
    }
    // A damaged index length in an archive reached through a reference.
    testing::writeRlIndex(rl, {RlEntry{"d.vdx", 0, 0xFFFFFFF0u}});
    EXPECT_FALSE(decodeVdxByRef(3 << 10));
}

TEST(QsxPreviewVideo, FindsANameInTheFirstArchiveThatHoldsIt) {
    DataRoot root;
    testing::writeHvbPair(root.dir.path(), "FH", testing::buildHvb({{"HALL.VDX", clip(2, 50)}}));
    testing::writeHvbPair(root.dir.path(), "N", testing::buildHvb({{"hall.vdx", clip(4, 60)}, {"x.vdx", clip(1, 1)}}));
    struct Case {
        const char* name;
        int red;  // 0: nothing
    };
    const Case cases[] = {
        {"hall", 50}, {"Hall.VDX", 50}, {"x", 1}, {"missing", 0}, {"{0}hall", 0}, {"hall{1}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VdxVideo> video = decodeVdxByName(c.name);
        EXPECT_EQ(video.has_value(), c.red != 0);
        if (video && c.red != 0) {
            EXPECT_EQ(firstRed(*video), c.red);
        }
    }
    // The first archive's entry cannot be read: no search further.
    testing::writeRlIndex(root.dir / "FH.RL", {RlEntry{"hall.vdx", 0, 1u << 30}});
    EXPECT_FALSE(decodeVdxByName("hall"));
}

TEST(QsxPreviewVideo, ABrokenVideoIsAnError) {
    DataRoot root;
    const Bytes broken = testing::buildVdx({testing::ChunkSpec{0x20, Bytes{1, 2, 3}}});
    testing::writeHvbPair(root.dir.path(), "GA", testing::buildHvb({{"bad.vdx", broken}}));
    EXPECT_THROW(decodeVdxByRef(6 << 10), std::runtime_error);
    EXPECT_THROW(decodeVdxByName("bad"), std::runtime_error);
}

// Records what the transport asks of the window, the timer and the sound.
struct FakeHost : QsxPreviewHost {
    std::vector<std::string> calls;
    bool timerRunning = false;
    std::vector<std::uint8_t> played;
    std::string buttonText = "Play";

    void startTimer() override {
        timerRunning = true;
        calls.push_back("startTimer");
    }
    void killTimer() override {
        timerRunning = false;
        calls.push_back("killTimer");
    }
    void playPcmCopy(std::span<const std::uint8_t> samples) override {
        played.assign(samples.begin(), samples.end());
        calls.push_back("playPcm");
    }
    void pausePcm() override { calls.push_back("pausePcm"); }
    void resumePcm() override { calls.push_back("resumePcm"); }
    void stopPcm() override { calls.push_back("stopPcm"); }
    void setPlayButtonText(std::string_view text) override { buttonText = text; }
    void repaint(bool erase) override { calls.push_back(erase ? "repaintErase" : "repaint"); }
};

QsxPreviewState stateWithVideo(int frames, Bytes samples) {
    QsxPreviewState state;
    VdxVideo video = parseVdxFromVector("clip.vdx", clip(frames, 9, std::move(samples)));
    decodeVdxFrames(video);
    state.video = std::move(video);
    state.frame = static_cast<std::size_t>(frames - 1);
    return state;
}

TEST(QsxPreviewTransport, NextAndPreviousWrapRound) {
    QsxPreviewState state = stateWithVideo(3, {});
    FakeHost host;
    struct Step {
        bool next;
        std::size_t frame;
    };
    const Step steps[] = {{true, 0}, {true, 1}, {false, 0}, {false, 2}, {false, 1}, {true, 2}, {true, 0}};
    for (const Step& s : steps) {
        if (s.next) {
            previewNext(state, host);
        } else {
            previewPrevious(state, host);
        }
        EXPECT_EQ(state.frame, s.frame);
    }
    EXPECT_EQ(host.calls, std::vector<std::string>(7, "repaint"));

    QsxPreviewState empty;
    FakeHost quiet;
    previewNext(empty, quiet);
    previewPrevious(empty, quiet);
    previewPlayPause(empty, quiet);
    EXPECT_FALSE(previewTick(empty, quiet));
    EXPECT_TRUE(quiet.calls.empty());
    EXPECT_FALSE(empty.playing);
}

TEST(QsxPreviewTransport, PlayAtTheLastFrameRestartsWithTheSoundFromItsStart) {
    const Bytes samples{0x80, 0x90, 0xA0, 0x70};
    QsxPreviewState state = stateWithVideo(3, samples);
    FakeHost host;
    previewPlayPause(state, host);
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.frame, 0u);
    EXPECT_TRUE(host.timerRunning);
    EXPECT_EQ(host.played, samples);
    EXPECT_EQ(host.buttonText, "Pause");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"startTimer", "playPcm"}));

    // Ticks advance a frame each; the one past the last stops and rewinds.
    host.calls.clear();
    EXPECT_TRUE(previewTick(state, host));
    EXPECT_EQ(state.frame, 1u);
    EXPECT_TRUE(previewTick(state, host));
    EXPECT_EQ(state.frame, 2u);
    EXPECT_TRUE(previewTick(state, host));
    EXPECT_EQ(state.frame, 0u);
    EXPECT_FALSE(state.playing);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(host.buttonText, "Play");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"repaint", "repaint", "killTimer", "stopPcm", "repaint"}));
    EXPECT_FALSE(previewTick(state, host));
}

TEST(QsxPreviewTransport, PauseThenPlayResumesTheSoundFromTheCurrentFrame) {
    QsxPreviewState state = stateWithVideo(5, {0x80, 0x81});
    FakeHost host;
    state.frame = 0;
    previewPlayPause(state, host);
    ASSERT_TRUE(previewTick(state, host));
    host.calls.clear();

    previewPlayPause(state, host);  // pause
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.frame, 1u);
    EXPECT_EQ(host.buttonText, "Play");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"killTimer", "pausePcm"}));
    EXPECT_FALSE(previewTick(state, host));

    host.calls.clear();
    previewPlayPause(state, host);  // play again in the middle
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.frame, 1u);
    EXPECT_EQ(host.buttonText, "Pause");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"startTimer", "resumePcm"}));
}

TEST(QsxPreviewTransport, PlayFromTheStartOfASilentVideoResumes) {
    QsxPreviewState state = stateWithVideo(2, {});
    FakeHost host;
    previewPlayPause(state, host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"startTimer", "resumePcm"}));
    EXPECT_TRUE(host.played.empty());
}

TEST(QsxPreviewTransport, StopRewindsAndStopsTheSound) {
    QsxPreviewState state = stateWithVideo(4, {0x80});
    FakeHost host;
    state.frame = 0;
    previewPlayPause(state, host);
    previewTick(state, host);
    previewTick(state, host);
    host.calls.clear();
    stopPreviewPlayback(state, host, true);
    EXPECT_EQ(state.frame, 0u);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(host.buttonText, "Play");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"killTimer", "stopPcm", "repaint"}));

    // Without the reset (the editor closing) the frame stays.
    state.frame = 2;
    host.calls.clear();
    stopPreviewPlayback(state, host, false);
    EXPECT_EQ(state.frame, 2u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"killTimer", "stopPcm"}));
}

QsxAnalysis analysed(const Bytes& script, const RlNameIndex& names = {}) {
    return analyseQsxBytes(script, "SCRIPT.QSX", names, 0);
}

TEST(QsxScenePreview, ShowsTheLastFrameOfTheChosenVideo) {
    DataRoot root;
    testing::writeHvbPair(root.dir.path(), "B", testing::buildHvb({{"one.vdx", clip(2, 10)}, {"two.vdx", clip(5, 20)}}));
    QsxPreviewState state;
    state.analysis = analysed(testing::qsxScript({
        "09 00 04   VIDEOREF B[0]",
        "09 01 04   VIDEOREF B[1]",
        "0B         INPUTLOOPSTART",
        "0E 0A 00   HOTSPOT_LEFT",
        "0F 0A 00   HOTSPOT_RIGHT",
        "13",
        "2A",
    }));
    ASSERT_EQ(state.analysis->inputLoops.size(), 1u);
    state.selectedCandidate = 1;
    FakeHost host;
    const std::optional<std::string> status = loadScenePreview(state, host);
    ASSERT_TRUE(status);
    ASSERT_TRUE(state.video);
    EXPECT_EQ(state.video->name, "two");
    EXPECT_EQ(state.frame, 4u);
    EXPECT_EQ(*status, "SCRIPT.QSX \u2014 input loop 1 \u2014 2 hotspots \u2014 5 VDX frames");
    EXPECT_EQ(host.calls.back(), "repaintErase");

    // A loop beyond the analysis: the video goes, the status stays.
    state.selectedLoop = 1;
    EXPECT_FALSE(loadScenePreview(state, host));
    EXPECT_FALSE(state.video);
}

TEST(QsxScenePreview, ReportsAMissingAndABrokenVideo) {
    DataRoot root;
    QsxPreviewState state;
    state.analysis = analysed(testing::qsxScript({"09 05 04", "0B", "0E 0A 00", "13", "2A"}));
    FakeHost host;
    EXPECT_EQ(loadScenePreview(state, host),
              std::optional<std::string>("SCRIPT.QSX \u2014 input loop 1 \u2014 1 hotspots \u2014 no resolvable VDX"));
    EXPECT_FALSE(state.video);

    const Bytes broken = testing::buildVdx({testing::ChunkSpec{0x20, Bytes{1, 2, 3}}});
    std::vector<testing::HvbMember> members;
    for (int i = 0; i < 6; ++i) members.push_back({"e" + std::to_string(i) + ".vdx", broken});
    testing::writeHvbPair(root.dir.path(), "B", testing::buildHvb(members));
    const std::optional<std::string> status = loadScenePreview(state, host);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("VDX preview: ")) << *status;
    EXPECT_FALSE(state.video);
}

}  // namespace
}  // namespace tavrin
