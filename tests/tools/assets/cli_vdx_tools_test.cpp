#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "tools/assets/cli_tool_support.h"
#include "tools/assets/cli_tools.h"
#include "tools/assets/png_file.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const std::string tableHead =
    "Name           \tType            \tValue               \tDescription\n" + std::string(114, '-') + "\n";

std::string geometryRows(const std::string& x, const std::string& y, const std::string& depth,
                         const std::string& palette) {
    auto pad = [](std::string text) {
        text.resize(std::max<std::size_t>(text.size(), 20), ' ');
        return text;
    };
    return "numXTiles      \tuint16_t        \t" + pad(x) + "\tNumber of tiles in the horizontal direction.\n" +
           "numYTiles      \tuint16_t        \t" + pad(y) + "\tNumber of tiles in the vertical direction.\n" +
           "colourDepth    \tuint16_t        \t" + pad(depth) +
           "\tColour depth in bits. (In the code, only 8 is observed).\n" + "palette        \tRGBColor[]      \t" +
           pad(palette) + "\tRGB values required for a palette implied by colourDepth.\n" +
           "image          \tuint8_t[]       \tVariable length     \tSequence of structures describing the image.\n";
}

const std::string chunkHead = "Type  | Coding  | Data Size | Length Mask| Length Bits\n" + std::string(48, '-') + "\n";

struct VdxTools : InScratchFolder {};

TEST_F(VdxTools, ReportsHeaderGeometryAndChunks) {
    const Bytes vdx = concat({testing::vdxHeader(0x9267, 15, {0x01, 0x02, 0xAB, 0x04}),
                              testing::rawChunk(0x80, 0x00, 3, 0, 0, {0x80, 0x80, 0x80}),
                              testing::rawChunk(0x20, 0x00, 10, 0, 0, {2, 0, 1, 0, 8, 0, 9, 9, 9, 9}),
                              testing::rawChunk(0x25, 0x77, 2, 0x0F, 0x04, {0x00, 0x00})});
    testing::writeFileBytes(dir / "t.VdX", vdx);
    const Captured c = capture([&] { dumpVdxFile("t.VdX"); });
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.out, "File: t.VdX\nVDX Header:\n  Identifier: 0x9267\n  Unknown: 01 02 AB 04 \n  Frame rate: 15\n\n"
                     "0x20 Bitmap\n\n" +
                         tableHead + geometryRows("2 (0x2)", "1 (0x1)", "8 (0x8)", "768 bytes") +
                         "\nChunk Information:\n" + chunkHead +
                         "0x80  | 0x00    |          3| 0x00      | 0x00      \n"
                         "0x20  | 0x00    |         10| 0x00      | 0x00      \n"
                         "0x25  | 0x77    |          2| 0x0F      | 0x04      \n"
                         "\nNumber of Chunks: 3\n");
}

TEST_F(VdxTools, CompressedBitmapGeometryAndMissingBitmap) {
    std::mt19937 random(3);
    const testing::Picture picture = testing::randomTwoColourPicture(24, 8, random);
    const Bytes coded = testing::buildVdx({testing::bitmapChunk(picture, testing::randomPalette(random), true)}, 0);
    testing::writeFileBytes(dir / "c.vdx", coded);
    Captured c = capture([&] { dumpVdxFile("c.vdx"); });
    EXPECT_EQ(c.error, "");
    EXPECT_NE(c.out.find(geometryRows("6 (0x6)", "2 (0x2)", "8 (0x8)", "768 bytes")), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("  Frame rate: 0\n"), std::string::npos);
    EXPECT_NE(c.out.find("\n0x20  | 0x77    |"), std::string::npos);

    testing::writeFileBytes(dir / "h.vdx", testing::vdxHeader());
    c = capture([&] { dumpVdxFile("h.vdx"); });
    EXPECT_EQ(c.error, "");
    EXPECT_NE(c.out.find(tableHead + geometryRows("N/A", "N/A", "N/A", "N/A") + "\nChunk Information:\n" + chunkHead +
                         "\nNumber of Chunks: 0\n"),
              std::string::npos)
        << c.out;

    testing::writeFileBytes(dir / "d9.vdx",
                            concat({testing::vdxHeader(), testing::rawChunk(0x20, 0, 6, 0, 0, {1, 0, 1, 0, 9, 0})}));
    c = capture([&] { dumpVdxFile("d9.vdx"); });
    EXPECT_NE(c.out.find(geometryRows("1 (0x1)", "1 (0x1)", "9 (0x9)", "N/A")), std::string::npos) << c.out;
}

TEST_F(VdxTools, RejectsBrokenFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"7 bytes", Bytes(7, 0), "Invalid or truncated VDX header"},
        {"wrong identifier", testing::vdxHeader(0x9268), "Invalid or truncated VDX header"},
        {"payload one byte short", concat({testing::vdxHeader(), testing::rawChunk(0x80, 0, 4, 0, 0, {1, 2, 3})}),
         "Truncated VDX chunk payload"},
        {"stray bytes", concat({testing::vdxHeader(), testing::rawChunk(0x80, 0, 1, 0, 0, {1}), Bytes(7, 0)}),
         "Truncated VDX chunk header"},
        {"5-byte bitmap", concat({testing::vdxHeader(), testing::rawChunk(0x20, 0, 5, 0, 0, {1, 0, 1, 0, 8})}),
         "Truncated VDX bitmap header"},
        {"bad LZSS", concat({testing::vdxHeader(), testing::rawChunk(0x20, 0x77, 2, 0x0F, 20, {0x00, 0x00})}),
         "Invalid LZSS length bit count"},
    };
    for (const Case& c : cases) {
        testing::writeFileBytes(dir / "bad.vdx", c.bytes);
        EXPECT_EQ(capture([] { dumpVdxFile("bad.vdx"); }).error, c.message) << c.what;
    }
    EXPECT_EQ(capture([] { dumpVdxFile("none.vdx"); }).error, "Cannot open VDX: none.vdx");
}

struct ArchiveTools : InScratchFolder {
    Bytes a, b;
    CreatedFolders made;
    void SetUp() override {
        InScratchFolder::SetUp();
        std::mt19937 random(5);
        const testing::Palette palette = testing::randomPalette(random);
        a = testing::buildVdx({testing::bitmapChunk(testing::randomTwoColourPicture(8, 4, random), palette)}, 12);
        b = testing::buildVdx({testing::audioChunk(Bytes(4, 0x81))}, 10);
        fs::create_directory(dir / "data");
    }
    void writeArchive(const std::vector<testing::HvbMember>& members) {
        testing::writeHvbPair(dir / "data", "DR", testing::buildHvb(members));
    }
};

TEST_F(ArchiveTools, ReportsEveryVideoOfAnArchive) {
    writeArchive({{"one.vdx", a}, {"song.xmi", Bytes{'F', 'O', 'R', 'M'}}, {"two.vdx", b}});
    const Captured c = capture([] { dumpHvbVdxInfo("data/DR.HVB"); });
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(c.out.starts_with("File: one\nVDX Header:\n")) << c.out;
    EXPECT_NE(c.out.find("\nNumber of Chunks: 1\nSkipping non-VDX resource: song\nFile: two\n"), std::string::npos);
    EXPECT_NE(c.out.find("  Frame rate: 10\n"), std::string::npos);
    EXPECT_EQ(capture([] { dumpHvbVdxInfo("data/NO.HVB"); }).error, "Failed to open RL file: data/NO.RL");
}

TEST_F(ArchiveTools, ExtractsVideosIntoAFolderBesideTheIndex) {
    writeArchive({{"one.vdx", a}, {"song.xmi", Bytes{'F', 'O', 'R', 'M'}}, {"two.VDX", b}});
    const Captured c = capture([&] { extractHvbVdx("data/DR.RL", made); });
    EXPECT_EQ(c.error, "");
    const std::string folder = (fs::path("data/DR")).string();
    EXPECT_EQ(c.out, "Wrote: " + (fs::path(folder) / "one.vdx").string() +
                         "\nSkipping non-VDX resource: song\nWrote: " + (fs::path(folder) / "two.vdx").string() +
                         "\nExtracted 2 VDX files.\n");
    EXPECT_EQ(testing::readFileBytes(dir / "data" / "DR" / "one.vdx"), a);
    EXPECT_EQ(testing::readFileBytes(dir / "data" / "DR" / "two.vdx"), b);
}

TEST_F(ArchiveTools, NamesFromTheIndexNeverLeaveTheFolder) {
    const char* unsafe[] = {"...vdx", "..", ".vdx", "x\\y.vdx", "x/y.vdx", "C:z.vdx", "CON.vdx", "nul", "LPT1.x.vdx"};
    for (const char* name : unsafe) {
        writeArchive({{"first.vdx", a}, {name, b}, {"after.vdx", a}});
        fs::remove_all(dir / "data" / "DR");
        const Captured c = capture([&] { extractHvbVdx("data/DR.RL", made); });
        EXPECT_EQ(c.error, "Invalid archive resource filename") << name;
        EXPECT_TRUE(fs::exists(dir / "data" / "DR" / "first.vdx")) << name;
        EXPECT_FALSE(fs::exists(dir / "data" / "DR" / "after.vdx")) << name;
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()), fs::recursive_directory_iterator()), 5)
            << name;  // data, DR.RL, DR.HVB, DR, DR/first.vdx and nothing else
    }
}

TEST_F(ArchiveTools, SameNamedEntriesDoNotOverwriteEachOther) {
    writeArchive({{"dup.vdx", a}, {"DUP.VDX", b}, {"dup.bak", a}});
    const Captured c = capture([&] { extractHvbVdx("data/DR.RL", made); });
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(testing::readFileBytes(dir / "data" / "DR" / "dup.vdx"), a);
    EXPECT_EQ(testing::readFileBytes(dir / "data" / "DR" / "DUP_2.vdx"), b);
    EXPECT_EQ(testing::readFileBytes(dir / "data" / "DR" / "dup_3.vdx"), a);
    EXPECT_NE(c.out.find("DUP_2.vdx\n"), std::string::npos);
    EXPECT_NE(c.out.find("Extracted 3 VDX files.\n"), std::string::npos);
}

TEST_F(ArchiveTools, ABrokenVideoStopsTheExtraction) {
    Bytes broken = a;
    broken.push_back(0x01);  // one stray byte after the last chunk
    writeArchive({{"one.vdx", a}, {"bad.vdx", broken}});
    EXPECT_EQ(capture([&] { extractHvbVdx("data/DR.RL", made); }).error, "Truncated VDX chunk header");
    EXPECT_TRUE(fs::exists(dir / "data" / "DR" / "one.vdx"));
    EXPECT_FALSE(fs::exists(dir / "data" / "DR" / "bad.vdx"));
}

// Through the dispatcher: a failed extraction takes back its folder when it
// wrote nothing into it and the folder was not there before.
TEST_F(ArchiveTools, AFailedExtractionRemovesItsFolderWhenItHoldsNothing) {
    const WithRegisteredTools tools;
    struct Case {
        const char* what;
        std::vector<testing::HvbMember> members;
        bool folderBefore;
        std::set<std::string> folders;
    };
    const Case cases[] = {
        {"nothing written", {{"song.xmi", Bytes{'F', 'O', 'R', 'M'}}, {"...vdx", a}}, false, {"data"}},
        {"one video written", {{"one.vdx", a}, {"...vdx", b}}, false, {"data", "data/DR"}},
        {"folder there before", {{"...vdx", a}}, true, {"data", "data/DR"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "data" / "DR");
        if (c.folderBefore) fs::create_directory(dir / "data" / "DR");
        writeArchive(c.members);
        const ToolRun run = runTool({"-g", "data/DR.RL"});
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(run.output.error, "Invalid archive resource filename") << c.what;
        EXPECT_EQ(foldersBelow(dir.path()), c.folders) << c.what;
    }
}

TEST_F(ArchiveTools, ASuccessfulExtractionKeepsItsFolderEvenEmpty) {
    writeArchive({{"song.xmi", Bytes{'F', 'O', 'R', 'M'}}});
    const WithRegisteredTools tools;
    const ToolRun run = runTool({"--hvb", "data/DR.RL"});
    EXPECT_EQ(run.code, 0) << run.output.error;
    EXPECT_EQ(run.output.out, "Skipping non-VDX resource: song\nExtracted 0 VDX files.\n");
    EXPECT_TRUE(fs::is_directory(dir / "data" / "DR"));
}

struct FrameExport : InScratchFolder {
    CreatedFolders made;
    std::mt19937 random{11};
    testing::Palette palette = testing::randomPalette(random);
    testing::Picture first = testing::randomTwoColourPicture(16, 8, random);
    testing::Picture second = testing::mutatePicture(first, 0.5, random);
    Bytes pcm;
    Bytes vdx;
    void SetUp() override {
        InScratchFolder::SetUp();
        for (int i = 0; i < 300; ++i) pcm.push_back(static_cast<std::uint8_t>(128 + (i % 50) - 25));
        vdx = testing::buildVdx({testing::bitmapChunk(first, palette, true), testing::audioChunk(Bytes(pcm.begin(), pcm.begin() + 100)),
                                 testing::deltaChunk(testing::encodeDelta(first, second)), testing::repeatChunk(),
                                 testing::audioChunk(Bytes(pcm.begin() + 100, pcm.end()), true)});
        fs::create_directory(dir / "in");
        testing::writeFileBytes(dir / "in" / "clip.vdx", vdx);
    }
    Bytes rgba(const testing::Picture& picture) {
        const Bytes rgb = testing::pictureToRgb(picture, palette);
        Bytes out;
        for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        return out;
    }
};

TEST_F(FrameExport, WritesIndexedPngFramesAndTheSound) {
    const Captured c = capture([&] { exportVdxFrames("in/clip.vdx", false, made); });
    EXPECT_EQ(c.error, "");
    const fs::path out = fs::path("in") / "clip";
    EXPECT_EQ(c.out, "Writing: " + (out / "clip.wav").string() + "\nWriting: " + (out / "clip_0001.png").string() +
                         "\nWriting: " + (out / "clip_0002.png").string() + "\nWriting: " +
                         (out / "clip_0003.png").string() + "\n");
    const testing::Picture* expected[] = {&first, &second, &second};
    for (int n = 1; n <= 3; ++n) {
        const std::string path = (dir / "in" / "clip" / fmt::format("clip_{:04}.png", n)).string();
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(readPngRgba(path, w, h), rgba(*expected[n - 1])) << n;
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        const Bytes png = testing::readFileBytes(path);
        EXPECT_EQ(png[25], 3) << "indexed";
    }
    const Bytes wav = testing::readFileBytes(dir / "in" / "clip" / "clip.wav");
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), pcm);
    EXPECT_EQ(wav[4], static_cast<std::uint8_t>(pcm.size() + 36));
    EXPECT_EQ(wav[40], static_cast<std::uint8_t>(pcm.size()));
    // Exporting again reuses the folder.
    EXPECT_EQ(capture([&] { exportVdxFrames("in/clip.vdx", false, made); }).error, "");
}

TEST_F(FrameExport, RawFramesAndNoSoundWithoutAudio) {
    testing::writeFileBytes(dir / "still.vdx", testing::buildVdx({testing::bitmapChunk(first, palette)}));
    const Captured c = capture([&] { exportVdxFrames("still.vdx", true, made); });
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.out, "Writing: " + (fs::path("still") / "still_0001.raw").string() + "\n");
    EXPECT_EQ(testing::readFileBytes(dir / "still" / "still_0001.raw"), testing::pictureToRgb(first, palette));
    EXPECT_FALSE(fs::exists(dir / "still" / "still.wav"));
}

TEST_F(FrameExport, BrokenVideosWriteNothing) {
    Bytes broken = vdx;
    broken.resize(broken.size() - 1);
    testing::writeFileBytes(dir / "broken.vdx", broken);
    EXPECT_EQ(capture([&] { exportVdxFrames("broken.vdx", false, made); }).error, "Truncated VDX chunk payload");
    EXPECT_FALSE(fs::exists(dir / "broken"));
}

// Through the dispatcher: an export that fails after making its folder takes
// the folder back when nothing was written into it.
TEST_F(FrameExport, AFailureMidwayRemovesTheFolderWhenItHoldsNothing) {
    const WithRegisteredTools tools;
    // A stem whose .vdx and .wav names fit the file system's 255 bytes but
    // whose frame names ("_0001.png") do not: the frames fail, the folder and
    // the sound are written.
    const Bytes still = testing::buildVdx({testing::bitmapChunk(first, palette)});
    struct Case {
        const char* what;
        char letter;
        const Bytes& video;
        const char* mode;
        std::set<std::string> folders;
    };
    const Case cases[] = {
        {"PNG frames failed", 'p', still, "", {"in"}},
        {"raw frames failed", 'r', still, "raw", {"in"}},
        {"sound written, PNG frames failed", 's', vdx, "", {"in", std::string(247, 's')}},
    };
    for (const Case& c : cases) {
        const std::string stem(247, c.letter);
        testing::writeFileBytes(dir / (stem + ".vdx"), c.video);
        std::vector<std::string> args = {"-p", stem + ".vdx"};
        if (*c.mode != 0) args.push_back(c.mode);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_NE(run.output.error.find(stem + "_0001."), std::string::npos) << c.what << ": " << run.output.error;
        EXPECT_EQ(foldersBelow(dir.path()), c.folders) << c.what;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / std::string(247, 's') / (std::string(247, 's') + ".wav")));
}

TEST_F(FrameExport, AFailedVideoStepRemovesAnExportThatWroteNothing) {
    const WithRegisteredTools tools;
    commandLineTools().makeVdxVideo = [](const fs::path&, double) {
        throw std::runtime_error("FFmpeg is not installed or not in PATH");
    };
    // A video of no frames and no sound makes an empty folder, which the
    // failed video step then leaves behind no more.
    testing::writeFileBytes(dir / "blank.vdx", testing::vdxHeader());
    ToolRun run = runTool({"-p", "blank.vdx", "video"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output.error, "FFmpeg is not installed or not in PATH");
    EXPECT_EQ(foldersBelow(dir.path()), (std::set<std::string>{"in"}));
    // Exported frames keep their folder.
    run = runTool({"-p", "in/clip.vdx", "video"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(foldersBelow(dir.path()), (std::set<std::string>{"in", "in/clip"}));
    EXPECT_TRUE(fs::exists(dir / "in" / "clip" / "clip_0003.png"));
    // A run that succeeds keeps even an empty export.
    commandLineTools().makeVdxVideo = [](const fs::path&, double) {};
    EXPECT_EQ(runTool({"-p", "blank.vdx", "video"}).code, 0);
    EXPECT_TRUE(fs::is_directory(dir / "blank"));
}

}  // namespace
}  // namespace tavrin
