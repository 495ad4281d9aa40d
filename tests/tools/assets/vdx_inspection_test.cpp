#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "tools/assets/cli_tool_support.h"
#include "tools/assets/png_file.h"
#include "tools/assets/vdx_info_text.h"
#include "tools/assets/vdx_inspection.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

using testing::rampPalette;

// 16 x 8: a bitmap, a delta writing the tile at (4, 4), a repeat, and audio.
Bytes fixtureVdx() {
    testing::Picture picture{16, 8, Bytes(128, 10)};
    for (int x = 0; x < 8; ++x) picture.at(x, 0) = 11;
    const Bytes delta = testing::DeltaWriter().nextRow().skip(1).fill(1, 20).payload();
    return testing::buildVdx({testing::bitmapChunk(picture, rampPalette()), testing::audioChunk(Bytes(2205, 0x90)),
                              testing::deltaChunk(delta, true), testing::repeatChunk()},
                             12);
}

void load(VdxInspection& page, Bytes bytes, const std::string& name = "CLIP.VDX") {
    page.inspectedVideo = parseVdxFromVector(name, std::move(bytes));
    const auto projectError = prepareMaskPainting(page, name);
    ASSERT_FALSE(projectError.has_value()) << *projectError;
}

TEST(VdxInfoText, NumberFormats) {
    const std::vector<std::pair<std::uint64_t, std::string>> thousands = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
    for (const auto& [value, text] : thousands) EXPECT_EQ(formatThousands(value), text);
    const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
        {0, "0.00 KB"}, {1536, "1.50 KB"}, {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {3145728, "3.00 MB"}};
    for (const auto& [value, text] : sizes) EXPECT_EQ(formatByteSize(value), text);
}

TEST(VdxInfoText, SortComparesOffsetsAndSizesByValueAndTheChunkTypeAsText) {
    using enum VdxChunkList;
    struct Row {
        VdxChunkList list;
        const char* a;
        const char* b;
        int parameter;
        int expected;
    };
    const std::vector<Row> rows = {
        {Bitmap, "2", "10", 0, -1},
        {Bitmap, "2", "10", 0 | chunkSortDescending, 1},
        {Bitmap, "1,024", "999", 0, 1},
        // Offsets: thousands separators are no text order ("7,594" is not below "8").
        {Bitmap, "7,594", "8", 1, 1},
        {Bitmap, "7,594", "8", 1 | chunkSortDescending, -1},
        {Audio, "1,234,567", "99,999", 1, 1},
        {Audio, "8", "8", 1, 0},
        {Bitmap, "1.00 MB", "1023.00 KB", 2, 1},
        {DeltaDup, "9.50 KB", "10.00 KB", 2, -1},
        {Audio, "0.50 KB", "0.50 KB", 2, 0},
        {Bitmap, "", "3", 3, -1},
        {Bitmap, "\xE2\x9C\x93", "", 3, 0},
        // The delta list's chunk type is text.
        {DeltaDup, "0x25", "0x00", 1, 1},
        {DeltaDup, "0x25", "0x00", 1 | chunkSortDescending, -1},
        {Audio, "0.10s", "0.05s", 3, 1},
        {Audio, "10.00s", "9.00s", 3, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(compareChunkCells(row.list, row.a, row.b, row.parameter), row.expected)
            << row.a << " vs " << row.b << " param " << row.parameter;
    }
}

TEST(VdxInfoText, ListsChunksHeaderAndStatus) {
    const VdxVideo video = parseVdxFromVector("CLIP.VDX", fixtureVdx());
    EXPECT_EQ(vdxHeaderLine(video), "Identifier: 0x9267   Unknown: {0x01, 0x02, 0x03, 0x04}   FPS: 12");
    const VdxChunkListing listing = listVdxChunks(video);
    ASSERT_EQ(listing.rows.size(), 4u);
    EXPECT_EQ(listing.rows[0].list, VdxChunkList::Bitmap);
    EXPECT_EQ(listing.rows[0].columns, (std::vector<std::string>{"0", "8", formatByteSize(video.chunks[0].dataSize), ""}));
    const std::uint64_t audioOffset = 8 + 8 + video.chunks[0].dataSize;
    EXPECT_EQ(listing.rows[1].list, VdxChunkList::Audio);
    EXPECT_EQ(listing.rows[1].columns,
              (std::vector<std::string>{"1", formatThousands(audioOffset), "2.15 KB", "0.10s"}));
    EXPECT_EQ(listing.rows[2].columns,
              (std::vector<std::string>{"2", "0x25", formatByteSize(video.chunks[2].dataSize), "\xE2\x9C\x93"}));
    EXPECT_EQ(listing.rows[3].columns, (std::vector<std::string>{"3", "0x00", "0.00 KB", ""}));
    EXPECT_TRUE(listing.geometry.set);
    EXPECT_EQ(vdxDimensionsLine(listing.geometry), "Dimensions: 16 x 8   Color Depth: 8-bit");
    EXPECT_EQ(listing.geometry.palette[3 * 200 + 2], 55);
    EXPECT_EQ(vdxAudioLine(listing.audioBytes), "22,050 Hz / 8-bit / Mono   Total: 0.10s");
    EXPECT_EQ(vdxLoadedStatus(video.chunks.size(), false, listing), "Loaded 4 chunks: 1 bitmap, 2 delta/dup, 1 audio");
    EXPECT_EQ(vdxLoadedStatus(video.chunks.size(), true, listing),
              "Loaded 4 chunks from archive: 1 bitmap, 2 delta/dup, 1 audio");

    const VdxVideo tiny = parseVdxFromVector("T.VDX", Bytes(8, 0));
    const VdxChunkListing none = listVdxChunks(tiny);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.geometry.set);
    EXPECT_EQ(vdxLoadedStatus(0, false, none), "Loaded 0 chunks: 0 bitmap, 0 delta/dup, 0 audio");
}

struct Inspection : InScratchFolder {
    VdxInspection page;
};

TEST_F(Inspection, PreparingMapsFramesToChunksAndShowsTheFirstFrame) {
    // A repeat before any image makes no frame.
    Bytes bytes = testing::buildVdx({testing::repeatChunk(),
                                     testing::bitmapChunk(testing::Picture{8, 4, Bytes(32, 3)}, rampPalette()),
                                     testing::repeatChunk()});
    load(page, bytes);
    EXPECT_EQ(page.frameChunks, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(page.frameCount(), 2u);
    EXPECT_TRUE(page.project.ok);
    ASSERT_TRUE(composeDisplayFrame(page));
    EXPECT_EQ(page.displayWidth, 8);
    EXPECT_EQ(page.displayHeight, 4);
    EXPECT_EQ(page.displayRgb, *page.paintVideo.rgbFrames[0]);
    EXPECT_EQ(frameLabel(page), "Frame 1 / 2");
}

TEST_F(Inspection, AFailedLoadLeavesNoFrames) {
    load(page, fixtureVdx());
    page.currentFrame = 2;
    // A bitmap whose payload is cut short does not decode.
    Bytes broken = testing::buildVdx({testing::bitmapChunk(testing::Picture{8, 4, Bytes(32, 3)}, rampPalette())});
    broken.resize(broken.size() - 3);
    broken[10] -= 3;  // the chunk's size still matches what is there
    page.inspectedVideo = parseVdxFromVector("BAD.VDX", broken);
    EXPECT_THROW(prepareMaskPainting(page, "BAD.VDX"), std::exception);
    EXPECT_EQ(page.frameCount(), 0u);
    EXPECT_TRUE(page.frameChunks.empty());
    EXPECT_EQ(page.currentFrame, 0u);
    EXPECT_FALSE(composeDisplayFrame(page));
    EXPECT_THROW(frameChunk(page, 0), std::out_of_range);
    EXPECT_THROW(exportFramePng(page, "x.png", 0), std::out_of_range);
}

TEST_F(Inspection, PreviewShowsACheckerboardWhereTheFrameIsTransparent) {
    load(page, fixtureVdx());
    page.alphaMode = true;
    page.currentFrame = 1;  // the delta
    ASSERT_TRUE(composeDisplayFrame(page));
    const Bytes& rgb = *page.paintVideo.rgbFrames[1];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 16 + x);
            const bool written = x >= 4 && x < 8 && y >= 4;
            for (int k = 0; k < 3; ++k) {
                const std::uint8_t expected = written ? rgb[3 * i + k] : ((x / 8 + y / 8) % 2 == 1 ? 192 : 240);
                EXPECT_EQ(page.displayRgb[3 * i + k], expected) << x << "," << y;
            }
        }
    }
}

TEST(Playback, FrameFollowsTheTickCount) {
    EXPECT_EQ(playbackFrame(0, 0, 15.0), 0u);
    EXPECT_EQ(playbackFrame(0, 66, 15.0), 0u);
    EXPECT_EQ(playbackFrame(0, 67, 15.0), 1u);
    EXPECT_EQ(playbackFrame(5, 1000, 26.0), 31u);
    EXPECT_EQ(playbackFrame(2, 999, 10.0), 11u);
    EXPECT_EQ(playbackAudioStart(0, 15.0, 100), 0u);
    EXPECT_EQ(playbackAudioStart(3, 15.0, 100000), 4410u);
    EXPECT_EQ(playbackAudioStart(30, 15.0, 100), 100u);  // past the speech: silent
}

TEST(BrushMapping, PanelPointsMapIntoTheCentredFrame) {
    // A 640 x 320 frame in a 660 x 400 panel: scale 1.03125, drawn 660 x 330 at (0, 35).
    EXPECT_FALSE(panelPointToFrame(660, 400, 640, 320, 10, 34).has_value());
    EXPECT_FALSE(panelPointToFrame(660, 400, 640, 320, 10, 365).has_value());
    const auto first = panelPointToFrame(660, 400, 640, 320, 0, 35);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, 0);
    const auto last = panelPointToFrame(660, 400, 640, 320, 659, 364);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->x, 639);
    EXPECT_EQ(last->y, 319);
    EXPECT_FALSE(panelPointToFrame(660, 400, 0, 0, 1, 1).has_value());
}

struct Stamping : ::testing::Test {
    VdxInspection page;
    void SetUp() override {
        page.displayWidth = 40;
        page.displayHeight = 20;
        page.brushEnabled = true;
        page.alphaMode = true;
    }
    std::set<std::pair<int, int>> painted() {
        std::set<std::pair<int, int>> pixels;
        const Bytes& plane = page.maskEdits.at(page.currentFrame);
        for (int i = 0; i < 800; ++i) {
            if (plane[static_cast<std::size_t>(i)] != 0) pixels.insert({i % 40, i / 40});
        }
        return pixels;
    }
};

TEST_F(Stamping, BrushCoversItsSquareInsideTheFrame) {
    page.brushSize = 1;
    paintBrushStroke(page, {7, 5});
    EXPECT_EQ(painted(), (std::set<std::pair<int, int>>{{7, 5}}));
    EXPECT_EQ(page.maskEdits.at(0)[5 * 40 + 7], 255);
    EXPECT_EQ(page.dirtyMaskFrames, std::set<std::uint64_t>{0});

    page.maskEdits.clear();
    page.lastBrushPoint = {};
    page.brushSize = 32;
    paintBrushStroke(page, {0, 0});
    std::set<std::pair<int, int>> corner;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) corner.insert({x, y});
    }
    EXPECT_EQ(painted(), corner);

    // An even size reaches one pixel further left and up.
    page.maskEdits.clear();
    page.lastBrushPoint = {};
    page.brushSize = 4;
    paintBrushStroke(page, {10, 10});
    std::set<std::pair<int, int>> square;
    for (int y = 8; y < 12; ++y) {
        for (int x = 8; x < 12; ++x) square.insert({x, y});
    }
    EXPECT_EQ(painted(), square);
}

TEST_F(Stamping, AFastMoveStampsEveryCentreOnTheWay) {
    page.brushSize = 1;
    paintBrushStroke(page, {0, 0});
    paintBrushStroke(page, {10, 3});
    const auto pixels = painted();
    EXPECT_EQ(pixels.size(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_TRUE(pixels.contains({i, 3 * i / 10})) << i;
    EXPECT_EQ(page.lastBrushPoint.x, 10);
    EXPECT_EQ(page.lastBrushPoint.y, 3);
}

TEST_F(Stamping, TheReleasePointEndsTheStrokeEvenWhenItsMoveWasMergedAway) {
    page.project.ok = true;
    page.paintVideo.rgbFrames.push_back(nullptr);  // one frame
    page.brushSize = 1;
    ASSERT_TRUE(beginBrushStroke(page, false, false));
    paintBrushStroke(page, {2, 2});
    paintBrushStroke(page, {9, 2});
    EXPECT_TRUE(finishBrushStroke(page, BrushPoint{12, 2}));
    std::set<std::pair<int, int>> line;
    for (int x = 2; x <= 12; ++x) line.insert({x, 2});
    EXPECT_EQ(painted(), line);
    EXPECT_FALSE(page.strokeActive);
    EXPECT_LT(page.lastBrushPoint.x, 0);  // the next stroke starts afresh

    // A release where the last move already was, outside the frame, on
    // another frame or with no stroke going adds nothing.
    const struct {
        const char* what;
        std::optional<BrushPoint> release;
        bool otherFrame;
    } cases[] = {
        {"same point", BrushPoint{5, 7}, false},
        {"outside", std::nullopt, false},
        {"other frame", BrushPoint{20, 7}, true},
    };
    for (const auto& c : cases) {
        page.maskEdits.clear();
        ASSERT_TRUE(beginBrushStroke(page, false, false));
        paintBrushStroke(page, {5, 7});
        if (c.otherFrame) page.currentFrame = 1;
        EXPECT_FALSE(finishBrushStroke(page, c.release)) << c.what;
        page.currentFrame = 0;
        EXPECT_EQ(painted(), (std::set<std::pair<int, int>>{{5, 7}})) << c.what;
        EXPECT_FALSE(page.strokeActive) << c.what;
    }
    EXPECT_FALSE(finishBrushStroke(page, BrushPoint{1, 1}));
    EXPECT_EQ(page.maskEdits.at(0)[41], 0);
}

TEST_F(Stamping, ButtonsChooseTheValue) {
    page.project.ok = true;
    page.paintVideo.rgbFrames.push_back(nullptr);  // one frame
    page.brushSize = 1;
    ASSERT_TRUE(beginBrushStroke(page, true, false));
    paintBrushStroke(page, {1, 1});
    EXPECT_EQ(page.maskEdits.at(0)[41], 1);
    ASSERT_TRUE(beginBrushStroke(page, true, true));
    paintBrushStroke(page, {1, 1});
    EXPECT_EQ(page.maskEdits.at(0)[41], 0);
    EXPECT_TRUE(page.maskEdits.contains(0));  // still an edited frame
    ASSERT_TRUE(beginBrushStroke(page, false, true));
    paintBrushStroke(page, {1, 1});
    EXPECT_EQ(page.maskEdits.at(0)[41], 255);

    page.alphaMode = false;
    EXPECT_FALSE(beginBrushStroke(page, false, false));
    page.alphaMode = true;
    page.project.ok = false;
    EXPECT_FALSE(beginBrushStroke(page, false, false));
}

TEST_F(Inspection, StrokesAutosaveIntoTheProjectAndLoadAgain) {
    load(page, fixtureVdx());
    page.alphaMode = true;
    page.brushEnabled = true;
    page.brushSize = 1;
    ASSERT_TRUE(composeDisplayFrame(page));
    // Nothing dirty: nothing to say.
    AutosaveOutcome idle = autosaveMasks(page);
    EXPECT_TRUE(idle.ok);
    EXPECT_FALSE(idle.status.has_value());

    ASSERT_TRUE(beginBrushStroke(page, true, false));
    paintBrushStroke(page, {2, 1});
    const AutosaveOutcome saved = autosaveMasks(page);
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.status, "Mask autosaved: " + page.project.folder.string());
    EXPECT_TRUE(page.dirtyMaskFrames.empty());
    EXPECT_TRUE(fs::exists(page.project.folder / "00000.vdxmask"));
    EXPECT_EQ(frameLabel(page), "Frame 1 / 3 - edited mask");

    VdxInspection again;
    load(again, fixtureVdx());
    ASSERT_TRUE(again.maskEdits.contains(0));
    Bytes expected(128, 0);
    expected[16 + 2] = 1;
    EXPECT_EQ(again.maskEdits.at(0), expected);

    // Reset writes the frame back with no edits.
    ASSERT_TRUE(resetBrushFrame(again));
    EXPECT_TRUE(autosaveMasks(again).ok);
    EXPECT_EQ(frameLabel(again), "Frame 1 / 3");
    VdxInspection third;
    load(third, fixtureVdx());
    EXPECT_EQ(third.maskEdits.at(0), Bytes(128, 0));
}

TEST_F(Inspection, AFailingAutosaveKeepsTheFrameDirtyAndShowsItsBoxOnce) {
    testing::writeFileText(fs::current_path() / "ActorMasks", "a file in the way");
    load(page, fixtureVdx());
    page.alphaMode = page.brushEnabled = true;
    ASSERT_TRUE(composeDisplayFrame(page));
    ASSERT_TRUE(beginBrushStroke(page, false, false));
    paintBrushStroke(page, {0, 0});
    const AutosaveOutcome first = autosaveMasks(page);
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.status,
              "MASK NOT SAVED. Edits remain in memory; fix the save error before changing clips or closing.");
    EXPECT_TRUE(first.errorBox.has_value());
    const AutosaveOutcome second = autosaveMasks(page);
    EXPECT_FALSE(second.ok);
    EXPECT_FALSE(second.errorBox.has_value());
    EXPECT_EQ(page.dirtyMaskFrames, std::set<std::uint64_t>{0});
}

TEST_F(Inspection, AProjectThatCannotOpenDisablesPaintingButKeepsTheVideo) {
    const Bytes bytes = fixtureVdx();
    const fs::path folder = fs::current_path() / "ActorMasks" / maskSourceKey(bytes);
    fs::create_directories(folder);
    testing::writeFileText(folder / "00000.vdxmask", "{}");
    page.inspectedVideo = parseVdxFromVector("CLIP.VDX", bytes);
    const auto error = prepareMaskPainting(page, "CLIP.VDX");
    EXPECT_EQ(error, "Mask project is missing its source snapshot");
    EXPECT_FALSE(page.project.ok);
    EXPECT_EQ(page.frameCount(), 3u);
    page.alphaMode = page.brushEnabled = true;
    EXPECT_FALSE(beginBrushStroke(page, false, false));
    EXPECT_FALSE(resetBrushFrame(page));
}

// The IHDR colour type of a PNG file: 3 indexed, 6 RGBA.
int pngColourType(const fs::path& path) { return testing::readFileBytes(path).at(25); }

TEST_F(Inspection, ExportWritesIndexedFramesOrTheMaskedComposition) {
    load(page, fixtureVdx());
    exportFramePng(page, "plain.png", 1);
    EXPECT_EQ(pngColourType("plain.png"), 3);
    std::int32_t width = 0, height = 0;
    const Bytes plain = readPngRgba("plain.png", width, height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    const Bytes& rgb = *page.paintVideo.rgbFrames[1];
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_EQ(plain[4 * i], rgb[3 * i]);
        EXPECT_EQ(plain[4 * i + 2], rgb[3 * i + 2]);
    }

    page.alphaMode = true;
    exportFramePng(page, "alpha.png", 1);
    EXPECT_EQ(pngColourType("alpha.png"), 6);
    const Bytes alpha = readPngRgba("alpha.png", width, height);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool written = x >= 4 && x < 8 && y >= 4;
            EXPECT_EQ(alpha[4 * static_cast<std::size_t>(y * 16 + x) + 3], written ? 255 : 0) << x << "," << y;
        }
    }
}

TEST_F(Inspection, DumpWritesEveryFrameOnceIntoAFolderNamedAfterTheVideo) {
    load(page, fixtureVdx(), "A.B.VDX");
    EXPECT_EQ(dumpFolderFor(page, "out"), fs::path("out") / "A");
    std::vector<std::uint64_t> progress;
    const fs::path folder = dumpFramePngs(page, "out", [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 3u);
        progress.push_back(done);
    });
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{1, 2, 3}));
    for (const char* name : {"00000.png", "00001.png", "00002.png"}) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "00003.png"));
    fs::remove(folder / "00001.png");
    try {
        dumpFramePngs(page, "out", nullptr);
        FAIL() << "dumped twice";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Output folder already exists. Choose another parent folder or rename the existing output.");
    }
    EXPECT_FALSE(fs::exists(folder / "00001.png"));
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST_F(Inspection, ArchiveEntriesAreReadWhereTheIndexPutsThem) {
    const Bytes video = fixtureVdx();
    Bytes archive(7, 0xEE);
    archive.insert(archive.end(), video.begin(), video.end());
    testing::writeFileBytes("A.HVB", archive);
    EXPECT_EQ(readArchiveEntry("A.HVB", RlEntry{"CLIP.VDX", 7, video.size()}), video);
    EXPECT_EQ(readArchiveEntry("A.HVB", RlEntry{"EMPTY", archive.size(), 0}), Bytes{});

    auto message = [](const fs::path& path, const RlEntry& entry) {
        try {
            readArchiveEntry(path, entry);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(message("NONE.HVB", RlEntry{"X", 0, 1}), "Cannot open HVB file.");
    EXPECT_EQ(message("A.HVB", RlEntry{"X", 7, video.size() + 1}), "Cannot read archive entry.");
    EXPECT_EQ(message("A.HVB", RlEntry{"X", archive.size() + 1, 0}), "Cannot read archive entry.");
    EXPECT_EQ(message("A.HVB", RlEntry{"X", 0, ~std::uint64_t{0}}), "Cannot read archive entry.");
}

}  // namespace
}  // namespace tavrin
