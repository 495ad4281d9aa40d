#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "support/archive_fixtures.h"
#include "tools/script/qsx_editor_model.h"

namespace tavrin {
namespace {

using testing::TempDir;

std::vector<std::string> names(const QsxFileList& list) {
    std::vector<std::string> out;
    for (const auto& path : list.files) out.push_back(pathToUtf8(path.filename()));
    return out;
}

TEST(QsxEditorFiles, ListsScriptsOfAnyCaseSortedWithoutCaseAndSelectsTheMainScript) {
    TempDir dir("tavrin-qsx-files");
    for (const char* name : {"zeta.QSX", "script.qsx", "Alpha.qsx", "beta.Qsx", "notes.txt", "qsx", "x.qsx.asm"}) {
        testing::writeFileText(dir / name, "x");
    }
    std::filesystem::create_directory(dir / "folder.qsx");
    std::filesystem::create_directory(dir / "sub");
    testing::writeFileText(dir / "sub/inner.qsx", "x");

    const QsxFileList list = listQsxFiles(dir.path());
    EXPECT_EQ(names(list), (std::vector<std::string>{"Alpha.qsx", "beta.Qsx", "script.qsx", "zeta.QSX"}));
    EXPECT_EQ(list.selected, 2u);
}

TEST(QsxEditorFiles, SelectsTheFirstWithoutAMainScriptAndNothingInAMissingFolder) {
    TempDir dir("tavrin-qsx-files");
    testing::writeFileText(dir / "b.qsx", "x");
    testing::writeFileText(dir / "A.QSX", "x");
    const QsxFileList list = listQsxFiles(dir.path());
    EXPECT_EQ(names(list), (std::vector<std::string>{"A.QSX", "b.qsx"}));
    EXPECT_EQ(list.selected, 0u);

    const QsxFileList none = listQsxFiles(dir / "missing");
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(none.selected, 0u);
}

TEST(QsxEditorNames, AnAmbiguousIndexLeavesAnEmptyIndexAndSaysWhy) {
    TempDir dir("tavrin-qsx-names");
    testing::writeRlIndex(dir / "FH.RL", {RlEntry{"hall.vdx", 0, 4}});
    const QsxNameIndexLoad good = loadQsxNameIndex(dir.path());
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.names.at(5 << 10), "FH[0]=hall.vdx");

    testing::writeRlIndex(dir / "b.Rl", {RlEntry{"x.vdx", 0, 4}});
    testing::writeRlIndex(dir / "B.rL", {RlEntry{"y.vdx", 0, 4}});
    const QsxNameIndexLoad bad = loadQsxNameIndex(dir.path());
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(*bad.error, "Ambiguous RL filename in " + pathToUtf8(dir.path()) + ": B.RL");
    EXPECT_TRUE(bad.names.empty());
}

TEST(QsxEditorLayout, PlacesEveryControlFromTheClientSize) {
    struct Case {
        int width, height;
        int h, a;  // list height and the right-hand span
    };
    const Case cases[] = {{1534, 881, 807, 1312}, {622, 174, 100, 400}, {300, 100, 100, 400}, {0, 0, 100, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const QsxEditorLayout l = qsxEditorLayout(c.width, c.height);
        const int e = c.a * 48 / 100;
        const int lw = c.a * 38 / 100;
        EXPECT_EQ(l.scriptList, (QsxControlRect{8, 42, 190, c.h}));
        EXPECT_EQ(l.reload, (QsxControlRect{8, 8, 58, 25}));
        EXPECT_EQ(l.decompile, (QsxControlRect{70, 8, 118, 25}));
        EXPECT_EQ(l.assemble, (QsxControlRect{c.a + 82, 12, 120, 25}));
        EXPECT_EQ(l.loopList, (QsxControlRect{206, 8, lw, 350}));
        EXPECT_EQ(l.sceneList, (QsxControlRect{lw + 210, 8, std::max(120, c.a - lw - 132), 350}));
        EXPECT_EQ(l.textPane, (QsxControlRect{206, 42, e, c.h}));
        EXPECT_EQ(l.preview, (QsxControlRect{e + 214, 42, c.a - e - 8, c.h - 36}));
        EXPECT_EQ(l.previous, (QsxControlRect{e + 214, c.h + 12, 72, 25}));
        EXPECT_EQ(l.play, (QsxControlRect{e + 290, c.h + 12, 72, 25}));
        EXPECT_EQ(l.stop, (QsxControlRect{e + 366, c.h + 12, 72, 25}));
        EXPECT_EQ(l.next, (QsxControlRect{e + 442, c.h + 12, 72, 25}));
        EXPECT_EQ(l.statusBar, (QsxControlRect{0, c.height - 24, c.width, 24}));
    }
    // The numbers of the window's usual client area, written out.
    const QsxEditorLayout big = qsxEditorLayout(1534, 881);
    EXPECT_EQ(big.textPane, (QsxControlRect{206, 42, 629, 807}));
    EXPECT_EQ(big.preview, (QsxControlRect{843, 42, 675, 771}));
    EXPECT_EQ(big.sceneList, (QsxControlRect{708, 8, 682, 350}));
}

QsxHotspot hotspot(std::string name, std::uint16_t target) {
    QsxHotspot h;
    h.opcodeName = std::move(name);
    h.target = target;
    return h;
}

TEST(QsxEditorTexts, LoopItemsCountHotspotsAndLabelTheirVideo) {
    const RlNameIndex index{{0x0402, "B[2]=hall.vdx"}};
    struct Case {
        std::size_t hotspots;
        std::optional<std::uint16_t> ref;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {0, std::nullopt, "", "007  0x0123  0 hotspots  "},
        {1, 0x0402, "", "007  0x0123  1 hotspot  B[2]=hall.vdx"},
        {2, 0x0403, "", "007  0x0123  2 hotspots  ref 0x0403"},
        {3, 0x0402, "{0}room", "007  0x0123  3 hotspots  {0}room"},
    };
    for (const Case& c : cases) {
        QsxInputLoop loop;
        loop.address = 0x0123;
        loop.hotspots.assign(c.hotspots, hotspot("HOTSPOT_LEFT", 1));
        loop.videoRef = c.ref;
        loop.videoName = c.name;
        EXPECT_EQ(qsxInputLoopItem(6, loop, index), c.expected);
    }
}

SceneCandidate candidate(std::uint16_t address, std::optional<std::uint16_t> ref, std::string name) {
    return SceneCandidate{address, ref, std::move(name), ref ? "VIDEOREF" : "VIDEO_NAME"};
}

TEST(QsxEditorTexts, SceneListPreselectsTheLastCandidateShowingTheLoopsVideo) {
    const RlNameIndex index{{0x0402, "B[2]=hall.vdx"}};
    struct Case {
        const char* what;
        std::vector<SceneCandidate> candidates;
        std::optional<std::uint16_t> loopRef;
        std::string loopName;
        std::size_t selected;
    };
    const Case cases[] = {
        {"several by reference: the last", {candidate(0x10, 0x0402, ""), candidate(0x20, 0x0405, ""),
                                            candidate(0x30, 0x0402, ""), candidate(0x40, 0x0406, "")},
         0x0402, "", 2},
        {"by name", {candidate(0x10, 0x0402, ""), candidate(0x20, std::nullopt, "kit")}, std::nullopt, "kit", 1},
        {"none matches: the first", {candidate(0x10, 0x0401, ""), candidate(0x20, std::nullopt, "a")}, 0x0402, "b",
         0},
        {"an empty name matches nothing", {candidate(0x10, std::nullopt, ""), candidate(0x20, 0x0409, "")},
         std::nullopt, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QsxInputLoop loop;
        loop.candidates = c.candidates;
        loop.videoRef = c.loopRef;
        loop.videoName = c.loopName;
        const QsxSceneList list = qsxSceneCandidates(loop, index);
        EXPECT_EQ(list.items.size(), c.candidates.size());
        EXPECT_EQ(list.selected, c.selected);
    }

    QsxInputLoop loop;
    loop.candidates = {candidate(0x001B, 0x0402, ""), candidate(0x0100, std::nullopt, "kit"),
                       candidate(0x0200, 0x0403, "")};
    EXPECT_EQ(qsxSceneCandidates(loop, index).items,
              (std::vector<std::string>{"Scene 01: 0x001B VIDEOREF B[2]=hall.vdx", "Scene 02: 0x0100 VIDEO_NAME kit",
                                        "Scene 03: 0x0200 VIDEOREF ref 0x0403"}));
}

TEST(QsxEditorTexts, ALoopWithoutCandidatesListsThePlaceholderAndPreviewsItsOwnVideo) {
    QsxInputLoop loop;
    loop.videoRef = 0x0402;
    const QsxSceneList list = qsxSceneCandidates(loop, {});
    EXPECT_EQ(list.items, (std::vector<std::string>{"No statically resolvable scene candidate"}));
    EXPECT_EQ(list.selected, 0u);
    const QsxPreviewSource own = qsxPreviewSource(loop, 0);
    EXPECT_EQ(own.videoRef, std::optional<std::uint16_t>(0x0402));

    loop.candidates = {candidate(0x10, std::nullopt, "kit")};
    const QsxPreviewSource chosen = qsxPreviewSource(loop, 0);
    EXPECT_FALSE(chosen.videoRef);
    EXPECT_EQ(chosen.videoName, "kit");
    // A choice beyond the candidates falls back to the loop's own video.
    EXPECT_EQ(qsxPreviewSource(loop, 1).videoRef, std::optional<std::uint16_t>(0x0402));
}

TEST(QsxEditorTexts, StatusLinesCaptionsAndLabels) {
    const std::filesystem::path script = std::filesystem::path("data") / "SCRIPT.QSX";
    EXPECT_EQ(qsxNoLoopsStatus(script, 12), "SCRIPT.QSX \u2014 12 instructions \u2014 no input loops");
    EXPECT_EQ(qsxPreviewFramesStatus(script, 0, 3, 40),
              "SCRIPT.QSX \u2014 input loop 1 \u2014 3 hotspots \u2014 40 VDX frames");
    EXPECT_EQ(qsxPreviewNoVideoStatus(script, 4, 1),
              "SCRIPT.QSX \u2014 input loop 5 \u2014 1 hotspots \u2014 no resolvable VDX");
    EXPECT_EQ(qsxNoFilesStatus("/games/q"), "No QSX files found in /games/q");
    EXPECT_EQ(qsxPreviewCaption("hall", 0, 7, true), "hall  \u2014  frame 1 / 7");
    EXPECT_EQ(qsxPreviewCaption("hall", 0, 0, true), "No VDX frame");
    EXPECT_EQ(qsxPreviewCaption("", 0, 0, false), "No VDX frame");
    EXPECT_EQ(qsxHotspotLabel(hotspot("HOTSPOT_RECT", 0x2A)), "HOTSPOT_RECT -> 0x002A");
}

}  // namespace
}  // namespace tavrin
