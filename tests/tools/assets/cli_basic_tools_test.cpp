#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/xmi_to_midi.h"
#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/cursor_archive_writer.h"
#include "tools/assets/cli_tool_support.h"
#include "tools/assets/cli_tools.h"
#include "tools/assets/external_program.h"
#include "tools/assets/output_names.h"
#include "tools/assets/png_file.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

TEST(OutputNames, RejectsNamesThatLeaveTheFolderOrNameADevice) {
    const char* unsafe[] = {"", ".", "..", "a/b", "a\\b", "C:x", "..\\up", "/abs", "CON", "con", "Nul", "aux.vdx",
                            "PRN", "COM1", "com9", "LPT1", "lpt3.txt", "CON .x", "CONIN$", "conout$",
                            "COM\xC2\xB9", "a\tb", "a<b", "a>b", "a|b", "a?b", "a*b", "a\"b"};
    for (const char* name : unsafe) EXPECT_FALSE(isSafeOutputName(name)) << name;
    const char* safe[] = {"a", "abc", "...", "a.", " a", "CONSOLE", "COM", "COM10", "COM0", "LPT", "NULL", "x..y",
                          "f_1bc", "\xC3\xA9t\xC3\xA9"};
    for (const char* name : safe) EXPECT_TRUE(isSafeOutputName(name)) << name;
}

TEST(OutputNames, DuplicateNamesGetNumberedSiblings) {
    OutputNameSet names;
    EXPECT_EQ(names.claim("intro"), "intro");
    EXPECT_EQ(names.claim("INTRO"), "INTRO_2");  // same file on Windows
    EXPECT_EQ(names.claim("intro"), "intro_3");
    EXPECT_EQ(names.claim("intro_2"), "intro_2_2");
    EXPECT_EQ(names.claim("other"), "other");
}

TEST(ExternalProgram, QuotesArgumentsForTheWindowsSplitter) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"C:\\dir\\file.png", "C:\\dir\\file.png"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"50%x", "50%x"},
        {"a&b|c", "a&b|c"},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteWindowsArgument(c.in), c.out) << c.in;
    EXPECT_EQ(windowsCommandLine("ffplay", {"-loop", "0", "C:\\a b\\x.mkv"}), "ffplay -loop 0 \"C:\\a b\\x.mkv\"");
}

struct ListRlIndex : InScratchFolder {};

TEST_F(ListRlIndex, PrintsTheTable) {
    testing::writeRlIndex(dir / "DR.RL", {{"FH.VDX  ", 0, 1234}, {"TWELVECHARSX", 4294967295u, 7}});
    const Captured c = capture([&] { listRlIndex("DR.RL"); });
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.out,
              "RL Offset  | Filename        | Offset     | Length    \n"
              "-----------------------------------------------------\n"
              "         0 | FH.VDX          |          0 |       1234\n"
              "        20 | TWELVECHARSX    | 4294967295 |          7\n"
              "Number of archive entries: 2\n");
}

TEST_F(ListRlIndex, EmptyAndBrokenIndexes) {
    testing::writeFileBytes(dir / "E.RL", {});
    Captured c = capture([&] { listRlIndex("E.RL"); });
    EXPECT_EQ(c.out,
              "RL Offset  | Filename        | Offset     | Length    \n"
              "-----------------------------------------------------\n"
              "Number of archive entries: 0\n");
    testing::writeFileBytes(dir / "B.RL", Bytes(21, 0));
    c = capture([&] { listRlIndex("B.RL"); });
    EXPECT_EQ(c.error, "RL file size is not divisible by 20 bytes: B.RL");
    EXPECT_EQ(c.out, "");
    c = capture([&] { listRlIndex("NONE.RL"); });
    EXPECT_EQ(c.error, "Failed to open RL file: NONE.RL");
}

struct CursorExport : InScratchFolder {
    std::array<CursorImage, 9> images;
    std::array<std::array<std::uint8_t, 96>, 7> palettes = testing::makeTestCursorPalettes();
    CreatedFolders made;

    void SetUp() override {
        InScratchFolder::SetUp();
        images[0] = testing::makeTestCursorImage(0, 4, 4, 100);
        for (int i = 1; i < 9; ++i) images[i] = testing::makeTestCursorImage(i, 5 + i, 4 + i % 3, 1 + i % 3);
        fs::create_directory(dir / "data");
        testing::writeFileBytes(dir / "data" / "ROB.HVB", testing::writeCursorArchive(images, palettes));
    }

    void expectFramesWritten(int row) {
        const CursorImage& image = images[row];
        const fs::path folder = dir / "ROB_HVB" / fmt::format("0x{:05X}", cursorBlobTable[row].offset) / "PNG";
        const auto& palette = palettes[cursorBlobTable[row].palette];
        for (int f = 0; f < image.frameCount; ++f) {
            const std::string name = fmt::format("{:0>{}}.png", f, image.frameCount > 99 ? 3 : 2);
            std::int32_t w = 0, h = 0;
            const Bytes rgba = readPngRgba((folder / name).string(), w, h);
            ASSERT_EQ(w, image.width);
            ASSERT_EQ(h, image.height);
            EXPECT_EQ(rgba, cursorFrameToRgba(image, f, palette)) << row << " " << name;
        }
    }

    // Blob 2 starts with a reference to nothing; the other cursors decode.
    void breakBlob2() {
        Bytes archive = testing::readFileBytes(dir / "data" / "ROB.HVB");
        archive[0x3B6D] = 0x00;
        archive[0x3B6D + 1] = 0x09;
        archive[0x3B6D + 2] = 0x00;
        testing::writeFileBytes(dir / "data" / "ROB.HVB", archive);
    }

    // The folders of the scratch folder after a run that wrote the cursors
    // of the given rows.
    static std::set<std::string> foldersOfRows(std::initializer_list<int> rows) {
        std::set<std::string> folders = {"data", "ROB_HVB"};
        for (const int row : rows) {
            const std::string cursor = fmt::format("ROB_HVB/0x{:05X}", cursorBlobTable[row].offset);
            folders.insert({cursor, cursor + "/PNG"});
        }
        return folders;
    }
};

TEST_F(CursorExport, WritesEveryFrameOfEveryCursor) {
    const Captured c = capture([&] { extractCursorPngs("data/ROB.HVB", made); });
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.err, "");
    std::string expected = "\n[Processing Cursor 0] Offset: 0x0\n";
    for (int f = 0; f < 100; ++f) expected += fmt::format("  Wrote: {:03}.png\n", f);
    expected += "\n[Processing Cursor 1] Offset: 0x182F\n  Wrote: 00.png\n  Wrote: 01.png\n";
    EXPECT_TRUE(c.out.starts_with(expected)) << c.out.substr(0, 2000);
    EXPECT_NE(c.out.find("\n[Processing Cursor 8] Offset: 0xA776\n  Wrote: 00.png\n  Wrote: 01.png\n  Wrote: 02.png\n"),
              std::string::npos);
    for (int row = 0; row < 9; ++row) expectFramesWritten(row);
    EXPECT_TRUE(fs::exists(dir / "ROB_HVB" / "0x00000" / "PNG" / "099.png"));
    EXPECT_FALSE(fs::exists(dir / "data" / "ROB_HVB"));
    // Every folder is noted as made, each after its parent.
    std::vector<std::string> noted;
    for (const fs::path& folder : made.folders()) noted.push_back(folder.generic_string());
    ASSERT_EQ(noted.size(), 19u);
    EXPECT_EQ(noted[0], "ROB_HVB");
    EXPECT_EQ(noted[1], "ROB_HVB/0x00000");
    EXPECT_EQ(noted[2], "ROB_HVB/0x00000/PNG");
    EXPECT_EQ(noted[18], "ROB_HVB/0x0A776/PNG");
    // A second run writes the same files again, into folders it did not make.
    EXPECT_EQ(capture([&] { extractCursorPngs("data/ROB.HVB", made); }).error, "");
    EXPECT_EQ(made.folders().size(), 19u);
}

TEST_F(CursorExport, AFailingCursorIsReportedAndTheOthersAreWritten) {
    breakBlob2();
    const Captured c = capture([&] { extractCursorPngs("data/ROB.HVB", made); });
    EXPECT_EQ(c.error, "One or more cursor extractions failed");
    EXPECT_EQ(c.err, "FAILED: Invalid offset: 9\n");
    EXPECT_NE(c.out.find("[Processing Cursor 2] Offset: 0x3B6D\n\n[Processing Cursor 3]"), std::string::npos);
    for (int row : {0, 1, 3, 4, 5, 6, 7, 8}) expectFramesWritten(row);
    EXPECT_TRUE(fs::is_directory(dir / "ROB_HVB" / "0x03B6D" / "PNG"));
}

TEST_F(CursorExport, SmallOrMissingArchives) {
    testing::writeFileBytes(dir / "small.hvb", Bytes(671, 0));
    Captured c = capture([&] { extractCursorPngs("small.hvb", made); });
    EXPECT_EQ(c.error, "ROB.HVB is too small to contain the cursor palettes");
    EXPECT_FALSE(fs::exists(dir / "small_HVB"));
    c = capture([&] { extractCursorPngs("absent.hvb", made); });
    EXPECT_EQ(c.error, "Cannot open cursor archive: absent.hvb");
    // 672 bytes pass the size check; every blob then lies outside the file
    // except blob 0, which is all zeros (an empty picture).
    testing::writeFileBytes(dir / "exact.hvb", Bytes(672, 0));
    c = capture([&] { extractCursorPngs("exact.hvb", made); });
    EXPECT_EQ(c.error, "One or more cursor extractions failed");
    EXPECT_EQ(c.err.rfind("FAILED: Decompressed data too small for header\n", 0), 0u);
    EXPECT_NE(c.err.find("FAILED: Cursor blob is outside ROB.HVB\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "exact_HVB" / "0x0A776" / "PNG"));
}

// Through the dispatcher, as main runs it: a failed run takes back the
// folders it made and left empty, and nothing else.
TEST_F(CursorExport, AGarbageArchiveLeavesNoNewFolder) {
    Bytes garbage(1000);
    std::mt19937 random(41);
    for (std::uint8_t& byte : garbage) byte = static_cast<std::uint8_t>(random());
    testing::writeFileBytes(dir / "GARB.HVB", garbage);
    const WithRegisteredTools tools;
    const std::set<std::string> before = foldersBelow(dir.path());
    ToolRun run = runTool({"-c", "GARB.HVB"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output.error, "One or more cursor extractions failed");
    // Every cursor failed, and said so as before.
    std::size_t failures = 0;
    for (std::size_t at = 0; (at = run.output.err.find("FAILED: ", at)) != std::string::npos; ++at) ++failures;
    EXPECT_EQ(failures, 9u) << run.output.err;
    EXPECT_NE(run.output.out.find("[Processing Cursor 8] Offset: 0xA776\n"), std::string::npos);
    EXPECT_EQ(foldersBelow(dir.path()), before);
    // A root that was there before stays, empty as it was.
    fs::create_directory(dir / "GARB_HVB");
    run = runTool({"-c", "GARB.HVB"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(foldersBelow(dir.path()), (std::set<std::string>{"data", "GARB_HVB"}));
}

TEST_F(CursorExport, AFailedRunKeepsWrittenFramesAndRemovesTheEmptyFolders) {
    breakBlob2();
    const WithRegisteredTools tools;
    const ToolRun run = runTool({"-c", "data/ROB.HVB"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output.error, "One or more cursor extractions failed");
    EXPECT_EQ(run.output.err, "FAILED: Invalid offset: 9\n");
    for (int row : {0, 1, 3, 4, 5, 6, 7, 8}) expectFramesWritten(row);
    EXPECT_EQ(foldersBelow(dir.path()), foldersOfRows({0, 1, 3, 4, 5, 6, 7, 8}));
}

TEST_F(CursorExport, FoldersThatWereThereBeforeAFailedRunStay) {
    breakBlob2();
    fs::create_directories(dir / "ROB_HVB" / "0x03B6D" / "PNG");
    fs::create_directories(dir / "ROB_HVB" / "spare");
    const WithRegisteredTools tools;
    EXPECT_EQ(runTool({"-c", "data/ROB.HVB"}).code, 1);
    std::set<std::string> expected = foldersOfRows({0, 1, 2, 3, 4, 5, 6, 7, 8});
    expected.insert("ROB_HVB/spare");
    EXPECT_EQ(foldersBelow(dir.path()), expected);
    EXPECT_TRUE(fs::is_empty(dir / "ROB_HVB" / "0x03B6D" / "PNG"));
}

TEST_F(CursorExport, ASuccessfulRunKeepsEverything) {
    const WithRegisteredTools tools;
    const ToolRun run = runTool({"--cursor", "data/ROB.HVB"});
    EXPECT_EQ(run.code, 0) << run.output.error;
    EXPECT_EQ(run.output.err, "");
    EXPECT_EQ(foldersBelow(dir.path()), foldersOfRows({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int row = 0; row < 9; ++row) expectFramesWritten(row);
}

struct XmiTool : InScratchFolder {
    fs::path savedRoot = getAssetRoot();
    Bytes song;
    void SetUp() override {
        InScratchFolder::SetUp();
        fs::create_directory(dir / "ZKW");
        assetRootDir = dir / "ZKW";
        // The smallest XMI: 50 header bytes, an empty TIMB and one event.
        song.assign(50, 0);
        song.insert(song.end(), {0, 0, 0, 0, 'E', 'V', 'N', 'T', 0, 0, 0, 3, 0xFF, 0x2F, 0x00});
        Bytes other = song;
        other[other.size() - 3] = 0xC0;  // a program change instead
        other[other.size() - 2] = 0x05;
        other.pop_back();
        other[other.size() - 3] = 2;  // EVNT length
        testing::writeHvbPair(assetRootDir, "XMI",
                              testing::buildHvb({{"intro.XMI", other}, {"GU61.XMI", song}, {"CON.XMI", song}}));
    }
    void TearDown() override {
        assetRootDir = savedRoot;
        InScratchFolder::TearDown();
    }
};

TEST_F(XmiTool, ExtractsTheSongNamedAsStoredInTheIndex) {
    const Captured c = capture([&] { EXPECT_EQ(runXmiTool("gu61", "extract"), 0); });
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.out, "Wrote: GU61.mid\n");
    EXPECT_EQ(testing::readFileBytes(dir / "GU61.mid"), convertXmiDataToMidi(song));
    EXPECT_FALSE(fs::exists(dir / "ZKW" / "GU61.mid"));
    EXPECT_EQ(capture([&] { EXPECT_EQ(runXmiTool("INTRO", "extract"), 0); }).out, "Wrote: intro.mid\n");
}

TEST_F(XmiTool, ReportsWhatItCannotDo) {
    Captured c = capture([&] { EXPECT_EQ(runXmiTool("gu6", "extract"), 1); });
    EXPECT_EQ(c.err, "ERROR: XMI file not found.\n");
    c = capture([&] { EXPECT_EQ(runXmiTool("gu6", "play"), 1); });
    EXPECT_EQ(c.err, "ERROR: XMI file not found.\n");
    // A song named like a device is not written.
    c = capture([&] { runXmiTool("con", "extract"); });
    EXPECT_EQ(c.error, "Invalid song file name: CON");
    fs::remove(dir / "ZKW" / "XMI.RL");
    c = capture([&] { EXPECT_EQ(runXmiTool("gu61", "extract"), 1); });
    EXPECT_EQ(c.err, "Failed to open RL file: " + (dir / "ZKW" / "XMI.RL").string() + "\n");
}

struct MediaFiles : InScratchFolder {};

TEST_F(MediaFiles, WavHeaderCarriesBothSizes) {
    const Bytes pcm = {0x80, 0x81, 0x7F, 0x00, 0xFF};
    writeWav(dir / "a.wav", pcm);
    const Bytes expected = {'R', 'I', 'F', 'F', 41, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a',
                            5, 0, 0, 0, 0x80, 0x81, 0x7F, 0x00, 0xFF};
    EXPECT_EQ(testing::readFileBytes(dir / "a.wav"), expected);
    EXPECT_THROW(writeWav(dir / "no" / "such" / "a.wav", pcm), std::runtime_error);
}

// The video export runs fake ffmpeg and ffplay programs found on PATH that
// record their arguments.
struct VideoExport : InScratchFolder {
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    void SetUp() override {
        InScratchFolder::SetUp();
        fs::create_directory(dir / "bin");
        setenv("PATH", (dir / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        InScratchFolder::TearDown();
    }
    void fakeProgram(const char* name, int versionCode, int code) {
        const fs::path script = dir / "bin" / name;
        testing::writeFileText(script, fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> "
                                                   "\"{}\"\necho -- >> \"{}\"\n"
                                                   "[ \"$1\" = -version ] && exit {}\nexit {}\n",
                                                   (dir / (std::string(name) + ".log")).string(),
                                                   (dir / (std::string(name) + ".log")).string(), versionCode, code));
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string log(const char* name) {
        const Bytes bytes = testing::readFileBytes(dir / (std::string(name) + ".log"));
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(VideoExport, RunsTheEncoderAndThePlayerWithArgumentLists) {
    fakeProgram("ffmpeg", 0, 0);
    fakeProgram("ffplay", 0, 0);
    const fs::path frames = dir / "my 50%d \"clip\"";
    fs::create_directory(frames);
    testing::writeFileText(frames / "x.PNG", "");
    const Captured c = capture([&] { makeVdxVideo("my 50%d \"clip\"", 15.0); });
    EXPECT_EQ(c.error, "");
    const std::string folder = fs::canonical(frames).string();
    const std::string escaped = fs::canonical(dir.path()).string() + "/my 50%%d \"clip\"";
    EXPECT_EQ(log("ffmpeg"), "-version\n--\n-nostdin\n-y\n-framerate\n15.000000\n-start_number\n1\n-i\n" + escaped +
                                 "/my 50%%d \"clip\"_%04d.png\n-c:v\nlibx265\n-crf\n0\n-pix_fmt\nrgb24\n" + folder +
                                 "/my 50%d \"clip\".mkv\n--\n");
    EXPECT_EQ(log("ffplay"), "-loop\n0\n" + folder + "/my 50%d \"clip\".mkv\n--\n");
}

TEST_F(VideoExport, ReportsEachFailingStep) {
    fs::create_directory(dir / "clip");
    Captured c = capture([&] { makeVdxVideo("clip", 10.0); });
    EXPECT_EQ(c.error, "FFmpeg is not installed or not in PATH");
    fakeProgram("ffmpeg", 1, 0);
    EXPECT_EQ(capture([&] { makeVdxVideo("clip", 10.0); }).error, "FFmpeg is not installed or not in PATH");
    fakeProgram("ffmpeg", 0, 0);
    EXPECT_EQ(capture([&] { makeVdxVideo("gone", 10.0); }).error,
              "PNG directory does not exist: " + (fs::canonical(dir.path()) / "gone").string());
    EXPECT_EQ(capture([&] { makeVdxVideo("clip", 10.0); }).error,
              "No PNG files found in directory: " + fs::canonical(dir / "clip").string());
    testing::writeFileText(dir / "clip" / "clip_0001.png", "");
    fakeProgram("ffmpeg", 0, 1);
    EXPECT_EQ(capture([&] { makeVdxVideo("clip", 10.0); }).error, "FFmpeg command failed");
    EXPECT_NE(log("ffmpeg").find("\n10.000000\n"), std::string::npos);
    fakeProgram("ffmpeg", 0, 0);
    EXPECT_EQ(capture([&] { makeVdxVideo("./clip/", 10.0); }).error.substr(0, 20), "ffplay preview faile");
    fakeProgram("ffplay", 0, 2);
    EXPECT_EQ(capture([&] { makeVdxVideo("clip", 10.0); }).error,
              "ffplay preview failed; MKV was created at " + fs::canonical(dir / "clip").string() + "/clip.mkv");
}

}  // namespace
}  // namespace tavrin
