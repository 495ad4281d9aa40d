// Saving a resource's bytes, the not-a-VDX text and the Cursors page.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/cursor_archive_writer.h"
#include "tools/assets/asset_browser.h"
#include "tools/assets/cli_tool_support.h"
#include "tools/assets/resource_actions.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

std::string thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

struct SaveResource : ::testing::Test {
    TempDir dir{"tavrin-save"};
    Bytes big = Bytes(150000);
    AssetEntry entry;

    void SetUp() override {
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
        Bytes hvb(100, 0xAB);
        hvb.insert(hvb.end(), big.begin(), big.end());
        hvb.insert(hvb.end(), 50, 0xCD);
        testing::writeFileBytes(dir / "A.HVB", hvb);
        entry = AssetEntry{"BIG.VDX", "A", dir / "A.HVB", RlEntry{"BIG.VDX", 100, big.size()}};
    }
};

TEST_F(SaveResource, CopiesTheEntrysExactBytesInPieces) {
    EXPECT_EQ(copyResourceToFile(entry, dir / "out.vdx"), "Saved original BIG.VDX bytes.");
    EXPECT_EQ(testing::readFileBytes(dir / "out.vdx"), big);
    // An existing file is replaced, not appended to.
    entry.entry.length = 3;
    copyResourceToFile(entry, dir / "out.vdx");
    EXPECT_EQ(testing::readFileBytes(dir / "out.vdx"), Bytes(big.begin(), big.begin() + 3));
    // An empty entry gives an empty file.
    entry.entry.length = 0;
    copyResourceToFile(entry, dir / "empty.bin");
    EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);
}

TEST_F(SaveResource, AnArchiveCutShortKeepsWhatWasCopied) {
    // The archive ends 100000 bytes into the entry: one whole piece is written.
    Bytes cut = testing::readFileBytes(dir / "A.HVB");
    cut.resize(100 + 100000);
    testing::writeFileBytes(dir / "A.HVB", cut);
    EXPECT_EQ(thrownBy([&] { copyResourceToFile(entry, dir / "out.vdx"); }), "The HVB resource ended unexpectedly.");
    EXPECT_EQ(testing::readFileBytes(dir / "out.vdx"), Bytes(big.begin(), big.begin() + 65536));
    // An offset past the end fails the same way.
    entry.entry.offset = cut.size() + 5;
    EXPECT_EQ(thrownBy([&] { copyResourceToFile(entry, dir / "past.vdx"); }), "The HVB resource ended unexpectedly.");
}

TEST_F(SaveResource, OpenAndCreateFailures) {
    AssetEntry missing = entry;
    missing.archivePath = dir / "NONE.HVB";
    EXPECT_EQ(thrownBy([&] { copyResourceToFile(missing, dir / "out.vdx"); }),
              "Cannot open " + (dir / "NONE.HVB").string());
    EXPECT_FALSE(fs::exists(dir / "out.vdx"));
    EXPECT_EQ(thrownBy([&] { copyResourceToFile(entry, dir / "no-such-folder" / "out.vdx"); }),
              "Cannot create the selected output file.");
}

TEST(SaveResourceDialog, FilterTitleAndExtensionByKind) {
    AssetBrowser browser;
    browser.assetEntries.push_back({"CLIP.vdx", "A", {}, {}});
    browser.assetEntries.push_back({"SONG.XMI", "A", {}, {}});
    browser.assetEntries.push_back({std::string(300, 'N'), "A", {}, {}});

    const ResourceSaveDialog vdx = resourceSaveDialog(browser, 0);
    EXPECT_EQ(vdx.filter, std::u16string(u"VDX files (*.vdx)\0*.vdx\0All files (*.*)\0*.*\0\0", 45));
    EXPECT_EQ(vdx.title, u"Save VDX As");
    EXPECT_EQ(vdx.defaultExtension, u"vdx");
    EXPECT_EQ(vdx.initialName, "CLIP.vdx");

    const ResourceSaveDialog other = resourceSaveDialog(browser, 1);
    EXPECT_EQ(other.filter, std::u16string(u"All files (*.*)\0*.*\0\0", 21));
    EXPECT_EQ(other.title, u"Save Resource As");
    EXPECT_TRUE(other.defaultExtension.empty());

    EXPECT_EQ(resourceSaveDialog(browser, 2).initialName, std::string(259, 'N'));
    EXPECT_TRUE(resourceSaveDialog(browser, 3).title.empty());
}

TEST(ResourceTexts, NotAVdx) {
    EXPECT_EQ(notAVdxResourceText({"SONG.XMI", "A", {}, {}}),
              "SONG.XMI is not a VDX resource. The browser lists every ZKW asset; bitmap preview uses the existing VDX "
              "decoder.");
}

// The Cursors page runs in a scratch working folder (the export writes there)
// with the data root moved for the test.
struct CursorPage : InScratchFolder {
    fs::path savedRoot = getAssetRoot();
    void TearDown() override {
        assetRootDir = savedRoot;
        InScratchFolder::TearDown();
    }
};

TEST_F(CursorPage, ReportsTheArchiveFoundInAnyCaseOrMissing) {
    fs::create_directories(dir / "lower");
    testing::writeFileBytes(dir / "lower" / "rob.hvb", Bytes(10, 0));
    setAssetRoot(dir / "lower");
    CursorPageState state = cursorPageState();
    EXPECT_EQ(state.text, "ROB.HVB found. Click Extract to export cursor images.");
    EXPECT_TRUE(state.extractEnabled);

    fs::create_directories(dir / "empty");
    setAssetRoot(dir / "empty");
    state = cursorPageState();
    EXPECT_EQ(state.text, "ROB.HVB not found!");
    EXPECT_FALSE(state.extractEnabled);

    // A root that went away cannot be listed: reported, button disabled.
    fs::create_directories(dir / "gone");
    setAssetRoot(dir / "gone");
    fs::remove(dir / "gone");
    state = cursorPageState();
    EXPECT_EQ(state.text.rfind("Error: Cannot list data root ", 0), 0u) << state.text;
    EXPECT_FALSE(state.extractEnabled);
}

TEST_F(CursorPage, ExtractionWritesTheTreeOrReportsTheError) {
    fs::create_directories(dir / "data");
    setAssetRoot(dir / "data");
    testing::writeFileBytes(dir / "data" / "ROB.HVB", Bytes(100, 0));
    Captured out = capture([&] { EXPECT_EQ(extractCursorsFromDataRoot(), "Error: ROB.HVB is too small to contain the cursor palettes"); });
    EXPECT_TRUE(out.error.empty());

    std::array<CursorImage, 9> images;
    for (int i = 0; i < 9; ++i) images[static_cast<std::size_t>(i)] = testing::makeTestCursorImage(i, 4, 3, 2);
    testing::writeFileBytes(dir / "data" / "ROB.HVB",
                            testing::writeCursorArchive(images, testing::makeTestCursorPalettes()));
    out = capture([&] { EXPECT_EQ(extractCursorsFromDataRoot(), "Extraction complete!"); });
    EXPECT_TRUE(fs::exists(dir / "ROB_HVB" / "0x00000" / "PNG" / "00.png"));
    EXPECT_TRUE(fs::exists(dir / "ROB_HVB" / "0x0A776" / "PNG" / "01.png"));
}

}  // namespace
}  // namespace tavrin
