// The asset browser's folder scan, entry order and filter.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "tools/assets/asset_browser.h"
#include "tools/assets/asset_tree.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

// Each test may move the data root; it goes back afterwards.
struct BrowserScan : ::testing::Test {
    TempDir dir{"tavrin-browser"};
    fs::path savedRoot = getAssetRoot();
    AssetBrowser browser;

    void TearDown() override { assetRootDir = savedRoot; }

    fs::path folder(const std::string& name) {
        fs::create_directories(dir / name);
        return dir / name;
    }
};

std::vector<std::string> names(const AssetBrowser& browser) {
    std::vector<std::string> out;
    for (const AssetEntry& entry : browser.assetEntries) out.push_back(entry.name + "@" + entry.archive);
    return out;
}

TEST(AssetText, ToLowerAsciiChangesOnlyAToZ) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"ROB.HVB", "rob.hvb"}, {"MiXeD_09.Vdx", "mixed_09.vdx"}, {"@[`{", "@[`{"},
        {"\xC4\xD6z\xFF", "\xC4\xD6z\xFF"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(toLowerAscii(in), out) << in;
    EXPECT_EQ(toLowerAscii(std::u16string(u"ROB \u00C4Z")), std::u16string(u"rob \u00C4z"));
}

TEST_F(BrowserScan, PairsEachIndexWithItsArchiveWhateverTheCase) {
    const fs::path data = folder("data");
    // ROB.rl beside rob.HVB: paired. ALONE.RL has no archive: skipped.
    testing::writeRlIndex(data / "ROB.rl", {{"B.VDX", 0, 4}, {"A.VDX", 4, 2}});
    testing::writeFileBytes(data / "rob.HVB", Bytes(6, 1));
    testing::writeRlIndex(data / "ALONE.RL", {{"C.VDX", 0, 1}});
    // An index that is not a whole number of records is skipped too.
    testing::writeFileBytes(data / "BROKEN.RL", Bytes(19, 0));
    testing::writeFileBytes(data / "BROKEN.HVB", Bytes(8, 0));

    ASSERT_EQ(scanAssetFolder(browser, data), std::nullopt);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"A.VDX@ROB", "B.VDX@ROB"}));
    EXPECT_EQ(browser.assetEntries[0].archivePath, data / "rob.HVB");
    EXPECT_EQ(browser.assetEntries[0].entry, (RlEntry{"A.VDX", 4, 2}));
    EXPECT_EQ(fs::canonical(getAssetRoot()), fs::canonical(data));
    EXPECT_TRUE(browser.assetFolder.is_absolute());
    EXPECT_EQ(browser.assetFolder, getAssetRoot());
}

TEST_F(BrowserScan, KeepsOnlyEntriesThatLieInsideTheirArchive) {
    const fs::path data = folder("data");
    testing::writeRlIndex(data / "X.RL", {{"EXACT", 6, 4},      // ends at the archive's end
                                          {"LONGER", 6, 5},     // one byte past it
                                          {"EMPTY", 10, 0},     // empty, at the end
                                          {"PAST", 11, 0},      // starts after the end
                                          {"HUGE", 1, 0xFFFFFFFF}});
    testing::writeFileBytes(data / "X.HVB", Bytes(10, 7));
    ASSERT_EQ(scanAssetFolder(browser, data), std::nullopt);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"EMPTY@X", "EXACT@X"}));
}

TEST_F(BrowserScan, FailuresLeaveNoEntriesAndTheRootWhereItWas) {
    const fs::path previous = folder("previous");
    setAssetRoot(previous);
    const fs::path before = getAssetRoot();

    const fs::path onlyIndexes = folder("only-indexes");
    testing::writeRlIndex(onlyIndexes / "A.RL", {{"A.VDX", 0, 1}});
    testing::writeRlIndex(onlyIndexes / "B.rl", {{"B.VDX", 0, 1}});
    const fs::path plainFile = dir / "file.txt";
    testing::writeFileText(plainFile, "x");

    struct Case {
        fs::path folder;
        std::string message;
    };
    const std::vector<Case> cases = {
        {onlyIndexes, "No matching RL/HVB archive pairs were found."},
        {dir / "missing", "The selected asset folder does not exist."},
        {plainFile, "The selected asset folder does not exist."},
        {fs::path(), "The selected asset folder does not exist."},
    };
    for (const Case& c : cases) {
        // A good scan first, so a failure has something to empty.
        const fs::path good = folder("good");
        testing::writeRlIndex(good / "G.RL", {{"G.VDX", 0, 1}});
        testing::writeFileBytes(good / "G.HVB", Bytes(1, 0));
        ASSERT_EQ(scanAssetFolder(browser, good), std::nullopt);
        buildAssetTreeNodes(browser, u"");
        setAssetRoot(previous);

        EXPECT_EQ(scanAssetFolder(browser, c.folder), c.message) << c.folder;
        EXPECT_TRUE(browser.assetEntries.empty());
        EXPECT_TRUE(browser.treeNodes.empty());
        EXPECT_TRUE(browser.assetFolder.empty());
        EXPECT_EQ(getAssetRoot(), before) << c.folder;
    }
}

TEST_F(BrowserScan, SortsByLowerCasedNameThenArchiveKeepingScanOrderForTies) {
    const fs::path data = folder("data");
    // RL files in lower-cased name order: b.rl, C.RL; entries "x" twice in
    // b with equal keys keep index order (told apart by offset).
    testing::writeRlIndex(data / "C.RL", {{"beta", 0, 1}, {"ALPHA", 1, 1}});
    testing::writeFileBytes(data / "C.HVB", Bytes(2, 0));
    testing::writeRlIndex(data / "b.rl", {{"x", 1, 1}, {"Alpha", 0, 1}, {"x", 0, 1}});
    testing::writeFileBytes(data / "b.hvb", Bytes(2, 0));
    ASSERT_EQ(scanAssetFolder(browser, data), std::nullopt);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Alpha@b", "ALPHA@C", "beta@C", "x@b", "x@b"}));
    EXPECT_EQ(browser.assetEntries[3].entry.offset, 1u);
    EXPECT_EQ(browser.assetEntries[4].entry.offset, 0u);

    EXPECT_TRUE(rlPathLess("dir/a.RL", "B.rl"));
    EXPECT_FALSE(rlPathLess("B.rl", "a.RL"));
    EXPECT_TRUE(assetEntryLess({"a", "Z", {}, {}}, {"A", "zz", {}, {}}));
    EXPECT_FALSE(assetEntryLess({"A", "z", {}, {}}, {"a", "Z", {}, {}}));
}

TEST_F(BrowserScan, FilterKeepsEntriesWhoseNameOrArchiveContainsTheTextInAnyCase) {
    const fs::path data = folder("data");
    testing::writeRlIndex(data / "ROB.RL", {{"CURSOR.BIN", 0, 1}, {"ARROW.VDX", 1, 1}});
    testing::writeFileBytes(data / "ROB.HVB", Bytes(2, 0));
    testing::writeRlIndex(data / "GAME.RL", {{"Robot.vdx", 0, 1}, {"DOOR.VDX", 1, 1}});
    testing::writeFileBytes(data / "GAME.HVB", Bytes(2, 0));
    testing::writeRlIndex(data / "MUSIC.RL", {{"SONG.XMI", 0, 1}});
    testing::writeFileBytes(data / "MUSIC.HVB", Bytes(2, 0));
    ASSERT_EQ(scanAssetFolder(browser, data), std::nullopt);

    auto archiveLabels = [&](std::u16string_view filter) {
        std::vector<std::u16string> labels;
        for (std::size_t node : buildAssetTreeNodes(browser, filter)) labels.push_back(browser.treeNodes[node].label);
        return labels;
    };
    auto resources = [&](std::size_t archiveNode) {
        std::vector<std::u16string> labels;
        for (std::size_t node : expandAssetTreeNode(browser, archiveNode)) {
            labels.push_back(browser.treeNodes[node].label);
        }
        return labels;
    };

    for (const std::u16string filter : {u"rob", u"ROB", u"rOb"}) {
        const std::vector<std::size_t> archives = buildAssetTreeNodes(browser, filter);
        EXPECT_EQ(browser.filterText, u"rob");
        ASSERT_EQ(archives.size(), 2u);
        EXPECT_EQ(browser.treeNodes[archives[0]].label, u"GAME.RL / GAME.HVB");
        EXPECT_EQ(browser.treeNodes[archives[1]].label, u"ROB.RL / ROB.HVB");
        EXPECT_EQ(resources(archives[0]), (std::vector<std::u16string>{u"Robot.vdx"}));
        EXPECT_EQ(resources(archives[1]), (std::vector<std::u16string>{u"ARROW.VDX", u"CURSOR.BIN"}));
    }
    // " " joins name and archive: "song.xmi music" holds "xmi mu".
    EXPECT_EQ(archiveLabels(u"XMI MU"), (std::vector<std::u16string>{u"MUSIC.RL / MUSIC.HVB"}));
    EXPECT_TRUE(archiveLabels(u"nothing").empty());
    EXPECT_EQ(archiveLabels(u"").size(), 3u);

    // The root is first and already populated.
    buildAssetTreeNodes(browser, u"");
    EXPECT_EQ(browser.treeNodes[0].label, u"ZKW Assets");
    EXPECT_EQ(browser.treeNodes[0].kind, AssetNodeKind::Folder);
    EXPECT_EQ(browser.treeNodes[0].resourceIndex, noResource);
    EXPECT_TRUE(browser.treeNodes[0].populated);
    EXPECT_TRUE(expandAssetTreeNode(browser, 0).empty());
}

TEST(AssetText, VdxResourcesAreNamedByTheirExtension) {
    AssetBrowser browser;
    for (const char* name : {"A.VDX", "b.vdx", "c.Vdx", "D.VDX.BAK", "E", ".vdx", "F.XMI"}) {
        browser.assetEntries.push_back({name, "A", {}, {}});
    }
    const std::vector<bool> expected = {true, true, true, false, false, false, false};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(isVdxResource(browser, i), expected[i]) << browser.assetEntries[i].name;
    }
    EXPECT_FALSE(isVdxResource(browser, expected.size()));
    EXPECT_FALSE(isVdxResource(browser, noResource));
}

}  // namespace
}  // namespace tavrin
