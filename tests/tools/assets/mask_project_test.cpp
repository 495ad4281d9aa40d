#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/archive_fixtures.h"
#include "tools/assets/cli_tool_support.h"
#include "tools/assets/mask_project.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Bytes;

const Bytes vdxBytes = {0x67, 0x92, 1, 2, 3, 4, 15, 0, 0xAA, 0xBB};

// A 3 x 2 picture of a 5-frame video.
constexpr std::uint64_t width = 3;
constexpr std::uint64_t height = 2;
constexpr std::uint64_t frames = 5;

struct MaskProjects : InScratchFolder {
    MaskProject project;

    fs::path folder() const { return fs::current_path() / "ActorMasks" / maskSourceKey(vdxBytes); }
    void open() { openMaskProject(project, "CLIP.VDX", vdxBytes, width, height, frames); }
    std::string openError() {
        try {
            open();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
    // A consistent frame file: pixel 0 included by an edit, pixel 5 excluded.
    json frameFile(std::uint64_t frame) const {
        return {
            {"chunk", 2},
            {"edits_rle", json::array({{1, 255}, {4, 0}, {1, 1}})},
            {"format", "tavrin.actor-mask"},
            {"frame", frame},
            {"frame_count", frames},
            {"height", height},
            {"mask_kind", "binary-actor-support"},
            {"review_status", "in-progress"},
            {"seed", "vdx-delta-writes-v1"},
            {"source_bytes", vdxBytes.size()},
            {"source_key", maskSourceKey(vdxBytes)},
            {"source_name", "CLIP.VDX"},
            {"support_rle", json::array({{2, 255}, {3, 0}, {1, 0}})},
            {"version", 1},
            {"width", width},
        };
    }
    void writeSource(const Bytes& bytes = vdxBytes) {
        fs::create_directories(folder());
        testing::writeFileBytes(folder() / "source.vdx", bytes);
    }
    void writeFrame(const std::string& name, const json& file) { testing::writeFileText(folder() / name, file.dump()); }
    std::string loadError(MaskEditMap& edits) {
        try {
            loadMaskFrames(project, edits);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

TEST(MaskKey, IsFnv1a64OfTheBytesAndTheirCount) {
    EXPECT_EQ(fnv1a64({}), 0xcbf29ce484222325ULL);
    // FNV-1a 64 of "a".
    const Bytes a = {'a'};
    EXPECT_EQ(fnv1a64(a), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(maskSourceKey(a), "af63dc4c8601ec8c-1");
    EXPECT_EQ(maskSourceKey({}), "cbf29ce484222325-0");
}

TEST_F(MaskProjects, ANeverPaintedVideoOpensWithoutCreatingAnything) {
    open();
    EXPECT_TRUE(project.ok);
    EXPECT_EQ(project.folder, folder());
    EXPECT_EQ(project.sourceKey, maskSourceKey(vdxBytes));
    EXPECT_EQ(project.sourceName, "CLIP.VDX");
    EXPECT_EQ(project.sourceBytes, vdxBytes);
    EXPECT_EQ(project.frameCount, frames);
    EXPECT_FALSE(fs::exists(fs::current_path() / "ActorMasks"));
    MaskEditMap edits{{9, Bytes{1}}};
    loadMaskFrames(project, edits);
    EXPECT_TRUE(edits.empty());
}

// Each case prepares the folder and names the error of the open, then of the load.
struct FolderCase {
    const char* name;
    std::function<void(MaskProjects&)> prepare;
    const char* openError;
    const char* loadError;
};

TEST_F(MaskProjects, OpeningAndLoadingCheckEveryFolderAndFrameFile) {
    auto with = [](const char* file, std::function<void(json&)> change) {
        return [file, change](MaskProjects& t) {
            t.writeSource();
            json frame = t.frameFile(3);
            change(frame);
            t.writeFrame(file, frame);
        };
    };
    const std::vector<FolderCase> cases = {
        {"source with one byte changed",
         [](MaskProjects& t) {
             Bytes changed = vdxBytes;
             changed[9] ^= 1;
             t.writeSource(changed);
         },
         "Mask project source mismatch", ""},
        {"source one byte short", [](MaskProjects& t) { t.writeSource(Bytes(vdxBytes.begin(), vdxBytes.end() - 1)); },
         "Mask project source mismatch", ""},
        {"frame file without source.vdx",
         [](MaskProjects& t) {
             fs::create_directories(t.folder());
             t.writeFrame("00003.vdxmask", t.frameFile(3));
         },
         "Mask project is missing its source snapshot", ""},
        {"notes.txt alone",
         [](MaskProjects& t) {
             fs::create_directories(t.folder());
             testing::writeFileText(t.folder() / "notes.txt", "x");
         },
         "", ""},
        {"upper-case extension without source.vdx",
         [](MaskProjects& t) {
             fs::create_directories(t.folder());
             t.writeFrame("00001.VDXMASK", t.frameFile(1));
         },
         "", ""},
        {"3.vdxmask", with("3.vdxmask", [](json&) {}), "", "Invalid mask frame number"},
        {"frame equal to the count", with("00005.vdxmask", [](json& f) { f["frame"] = 5; }), "",
         "Invalid mask frame number"},
        {"frame in another file's name", with("00004.vdxmask", [](json&) {}), "", "Invalid mask frame number"},
        {"frame 3.0", with("00003.vdxmask", [](json& f) { f["frame"] = 3.0; }), "",
         "Unsupported or mismatched mask project"},
        {"frame -3", with("00003.vdxmask", [](json& f) { f["frame"] = -3; }), "",
         "Unsupported or mismatched mask project"},
        {"other format", with("00003.vdxmask", [](json& f) { f["format"] = "x"; }), "",
         "Unsupported or mismatched mask project"},
        {"version 2", with("00003.vdxmask", [](json& f) { f["version"] = 2; }), "",
         "Unsupported or mismatched mask project"},
        {"other key", with("00003.vdxmask", [](json& f) { f["source_key"] = "0-0"; }), "",
         "Unsupported or mismatched mask project"},
        {"other width", with("00003.vdxmask", [](json& f) { f["width"] = 4; }), "",
         "Unsupported or mismatched mask project"},
        {"height as text", with("00003.vdxmask", [](json& f) { f["height"] = "2"; }), "",
         "Unsupported or mismatched mask project"},
        {"other frame count", with("00003.vdxmask", [](json& f) { f["frame_count"] = 6; }), "",
         "Unsupported or mismatched mask project"},
        {"run [0, 255]",
         with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{0, 255}, {2, 255}, {4, 0}}); }), "",
         "Invalid mask run length or value"},
        {"[5, 1] in support",
         with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{1, 255}, {5, 1}}); }), "",
         "Invalid mask run length or value"},
        {"[5, 1] in edits",
         with("00003.vdxmask",
              [](json& f) {
                  f["support_rle"] = json::array({{1, 255}, {5, 0}});
                  f["edits_rle"] = json::array({{1, 0}, {5, 1}});
              }),
         "", ""},
        {"[\"5\", 255]",
         with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({json::array({"5", 255}), {1, 255}}); }),
         "", "Invalid mask run"},
        {"run of three numbers",
         with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{6, 255, 0}}); }), "",
         "Invalid mask run"},
        {"runs not an array", with("00003.vdxmask", [](json& f) { f["edits_rle"] = "none"; }), "",
         "Invalid mask runs"},
        {"total one short", with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{2, 255}, {3, 0}}); }),
         "", "Incomplete mask"},
        {"total one over", with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{2, 255}, {5, 0}}); }),
         "", "Invalid mask run length or value"},
        {"include over background",
         with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{6, 0}}); }), "",
         "Inconsistent mask edits"},
        {"exclude over actor", with("00003.vdxmask", [](json& f) { f["support_rle"] = json::array({{6, 255}}); }), "",
         "Inconsistent mask edits"},
        {"missing support", with("00003.vdxmask", [](json& f) { f.erase("support_rle"); }), "", "*"},
        {"not JSON",
         [](MaskProjects& t) {
             t.writeSource();
             testing::writeFileText(t.folder() / "00003.vdxmask", "{\"format\":");
         },
         "", "*"},
        {"00001.VDXMASK ignored",
         [](MaskProjects& t) {
             t.writeSource();
             testing::writeFileText(t.folder() / "00001.VDXMASK", "not json");
         },
         "", ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("ActorMasks");
        c.prepare(*this);
        EXPECT_EQ(openError(), c.openError);
        EXPECT_EQ(project.ok, std::string(c.openError).empty());
        if (!project.ok) continue;
        MaskEditMap edits{{4, Bytes(6, 255)}};
        const MaskEditMap before = edits;
        const std::string error = loadError(edits);
        if (std::string(c.loadError) == "*") {
            EXPECT_NE(error, "");  // the JSON library's own text
        } else {
            EXPECT_EQ(error, c.loadError);
        }
        // A failed load leaves the map as it was.
        if (!error.empty()) {
            EXPECT_EQ(edits, before);
        }
    }
}

TEST_F(MaskProjects, LoadKeepsTheEditsPlaneOfEachFrame) {
    writeSource();
    writeFrame("00003.vdxmask", frameFile(3));
    json other = frameFile(0);
    other["support_rle"] = json::array({{6, 0}});
    other["edits_rle"] = json::array({{6, 0}});
    writeFrame("00000.vdxmask", other);
    open();
    MaskEditMap edits;
    loadMaskFrames(project, edits);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits.at(3), (Bytes{255, 0, 0, 0, 0, 1}));
    EXPECT_EQ(edits.at(0), Bytes(6, 0));
}

TEST(MaskRuns, EncodeMaximalRunsAndDecodeThemBack) {
    const Bytes plane = {0, 0, 255, 255, 255, 0};
    const json runs = encodeMaskRuns(plane);
    EXPECT_EQ(runs, json::parse("[[2, 0], [3, 255], [1, 0]]"));
    EXPECT_TRUE(runs[0][0].is_number_unsigned());
    EXPECT_EQ(decodeMaskRuns(runs, 6, false), plane);
    EXPECT_EQ(encodeMaskRuns(Bytes(12, 0)), json::parse("[[12, 0]]"));
    EXPECT_EQ(encodeMaskRuns({}).dump(), "[]");
    EXPECT_EQ(decodeMaskRuns(json::array(), 0, false), Bytes{});
    const Bytes edits = {1, 1, 0, 255, 1};
    EXPECT_EQ(decodeMaskRuns(encodeMaskRuns(edits), 5, true), edits);
}

TEST_F(MaskProjects, SaveThenLoadReturnsTheSavedEdits) {
    open();
    const Bytes edits = {255, 0, 0, 0, 0, 1};
    const Bytes support = {255, 255, 0, 0, 0, 0};
    saveMaskFrame(project, 2, 2, edits, support);
    EXPECT_EQ(testing::readFileBytes(folder() / "source.vdx"), vdxBytes);
    EXPECT_TRUE(fs::exists(folder() / "00002.vdxmask"));
    EXPECT_FALSE(fs::exists(folder() / "00002.vdxmask.tmp"));
    MaskEditMap loaded;
    loadMaskFrames(project, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.at(2), edits);

    // A second project open over the saved folder still matches its source.
    MaskProject again;
    openMaskProject(again, "CLIP.VDX", vdxBytes, width, height, frames);
    EXPECT_TRUE(again.ok);
}

TEST_F(MaskProjects, SavingNeedsAUsableProject) {
    MaskProject closed;
    try {
        saveMaskFrame(closed, 0, 0, Bytes(6, 0), Bytes(6, 0));
        FAIL() << "saved without a project";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Mask project storage is unavailable");
    }
    EXPECT_FALSE(fs::exists("ActorMasks"));
}

TEST_F(MaskProjects, AFileInTheWayOfTheFolderFailsTheSave) {
    testing::writeFileText(fs::current_path() / "ActorMasks", "in the way");
    open();
    EXPECT_TRUE(project.ok);
    EXPECT_THROW(saveMaskFrame(project, 0, 0, Bytes(6, 0), Bytes(6, 0)), std::exception);
}

TEST_F(MaskProjects, FrameFileTextIsSortedTwoSpaceJson) {
    project.folder = "unused";
    project.sourceBytes = {1, 2, 3};
    project.sourceName = "A.VDX";
    project.sourceKey = "00000000000000ff-3";
    project.width = 2;
    project.height = 1;
    project.frameCount = 4;
    project.ok = true;
    const std::string text = maskFrameText(project, 1, 3, Bytes{0, 255}, Bytes{0, 255});
    EXPECT_EQ(text,
              "{\n"
              "  \"chunk\": 3,\n"
              "  \"edits_rle\": [\n"
              "    [\n      1,\n      0\n    ],\n"
              "    [\n      1,\n      255\n    ]\n"
              "  ],\n"
              "  \"format\": \"tavrin.actor-mask\",\n"
              "  \"frame\": 1,\n"
              "  \"frame_count\": 4,\n"
              "  \"height\": 1,\n"
              "  \"mask_kind\": \"binary-actor-support\",\n"
              "  \"review_status\": \"in-progress\",\n"
              "  \"seed\": \"vdx-delta-writes-v1\",\n"
              "  \"source_bytes\": 3,\n"
              "  \"source_key\": \"00000000000000ff-3\",\n"
              "  \"source_name\": \"A.VDX\",\n"
              "  \"support_rle\": [\n"
              "    [\n      1,\n      0\n    ],\n"
              "    [\n      1,\n      255\n    ]\n"
              "  ],\n"
              "  \"version\": 1,\n"
              "  \"width\": 2\n"
              "}");
}

TEST_F(MaskProjects, ANameThatIsNotUtf8StillSaves) {
    const std::string rawName = std::string("CLIP") + static_cast<char>(0xE9) + ".VDX";
    openMaskProject(project, rawName, vdxBytes, width, height, frames);
    saveMaskFrame(project, 1, 0, Bytes(6, 0), Bytes(6, 0));
    const json file = json::parse(testing::readFileBytes(folder() / "00001.vdxmask"));
    EXPECT_EQ(file.at("source_name"), "CLIP\xEF\xBF\xBD.VDX");
    MaskEditMap loaded;
    loadMaskFrames(project, loaded);
    EXPECT_EQ(loaded.at(1), Bytes(6, 0));
}

TEST_F(MaskProjects, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const fs::path target = fs::current_path() / "file.bin";
    testing::writeFileText(target, "old content that is longer");
    writeFileAtomically(target, Bytes{'n', 'e', 'w'});
    EXPECT_EQ(testing::readFileBytes(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(fs::exists(fs::current_path() / "file.bin.tmp"));
    // A target that cannot be replaced (a folder) keeps the temporary file.
    const fs::path folderTarget = fs::current_path() / "folder";
    fs::create_directories(folderTarget / "inside");
    try {
        writeFileAtomically(folderTarget, Bytes{1});
        FAIL() << "replaced a folder";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot replace mask project file (Windows error ", 0), 0u)
            << error.what();
    }
    EXPECT_TRUE(fs::exists(fs::current_path() / "folder.tmp"));
}

}  // namespace
}  // namespace tavrin
