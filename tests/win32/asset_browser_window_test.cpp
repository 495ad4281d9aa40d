// The tools window's Asset Browser and Cursors pages in the process that owns
// them: the scan of the data root at opening, the tree with its lazily added
// children, the details list, the filter, the Open in VDX Info button and the
// cursor archive check.

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/asset_root.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "tools/assets/win32/tools_window.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

std::wstring textOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring itemText(HWND tree, HTREEITEM item) {
    wchar_t text[256] = {};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = 256;
    TreeView_GetItem(tree, &query);
    return text;
}

std::vector<std::wstring> childTexts(HWND tree, HTREEITEM parent) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = TreeView_GetChild(tree, parent); item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
        texts.push_back(itemText(tree, item));
    }
    return texts;
}

std::wstring cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return text;
}

struct AssetBrowserWindow : ::testing::Test {
    testing::TempDir dir{"tavrin-browser-window"};
    fs::path savedRoot = getAssetRoot();
    HWND owner = nullptr;
    HWND tools = nullptr;

    void SetUp() override {
        engineState.window.menuMode = false;
        const Bytes clip = testing::buildVdx({testing::repeatChunk()});
        testing::writeHvbPair(dir.path(), "V", testing::buildHvb({{"CLIP.VDX", clip}, {"DATA.BIN", Bytes(20, 7)}}));
        testing::writeHvbPair(dir.path(), "W", testing::buildHvb({{"OTHER.BIN", Bytes(3, 1)}}));
        setAssetRoot(dir.path());
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 100, 80, 800, 600, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        openToolsWindow(owner);
        tools = toolsWindow();
        ASSERT_NE(tools, nullptr);
    }
    void TearDown() override {
        destroyToolsWindow();
        if (owner != nullptr) DestroyWindow(owner);
        engineState.window.menuMode = false;
        assetRootDir = savedRoot;
    }
    HWND item(int id) const { return GetDlgItem(tools, id); }
    HWND tree() const { return item(1007); }
    HWND details() const { return item(1005); }
    HTREEITEM root() const { return TreeView_GetRoot(tree()); }
    HTREEITEM childNamed(HTREEITEM parent, const std::wstring& text) const {
        for (HTREEITEM at = TreeView_GetChild(tree(), parent); at != nullptr; at = TreeView_GetNextSibling(tree(), at)) {
            if (itemText(tree(), at) == text) return at;
        }
        return nullptr;
    }
};

TEST_F(AssetBrowserWindow, OpensOnTheDataRootWithTheRootSelected) {
    EXPECT_EQ(fs::path(textOf(item(1002))), getAssetRoot());
    EXPECT_EQ(textOf(item(1003)), L"Browse folder...");
    EXPECT_EQ(textOf(item(1008)), L"Open in VDX Info...");
    EXPECT_FALSE(IsWindowEnabled(item(1008)));
    EXPECT_TRUE(IsWindowVisible(tree()));
    EXPECT_FALSE(IsWindowVisible(item(1020)));

    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(itemText(tree(), root()), L"ZKW Assets");
    EXPECT_EQ(TreeView_GetSelection(tree()), root());
    EXPECT_NE(TreeView_GetItemState(tree(), root(), TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(childTexts(tree(), root()), (std::vector<std::wstring>{L"V.RL / V.HVB", L"W.RL / W.HVB"}));
    EXPECT_EQ(textOf(item(1006)), L"ZKW Assets");

    EXPECT_EQ(ListView_GetColumnWidth(details(), 0), 200);
    EXPECT_EQ(ListView_GetColumnWidth(details(), 1), 110);
    EXPECT_EQ(ListView_GetColumnWidth(details(), 2), 520);
    ASSERT_EQ(ListView_GetItemCount(details()), 3);
    EXPECT_EQ(cell(details(), 1, 0), L"Resources");
    EXPECT_EQ(cell(details(), 1, 1), L"UINT32");
    EXPECT_EQ(cell(details(), 1, 2), L"0x00000003 (3)");
}

TEST_F(AssetBrowserWindow, ExpandingAddsResourcesAndSelectingShowsTheirRows) {
    const HTREEITEM archive = childNamed(root(), L"V.RL / V.HVB");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(TreeView_GetChild(tree(), archive), nullptr);  // added on first expansion
    TreeView_Expand(tree(), archive, TVE_EXPAND);
    EXPECT_EQ(childTexts(tree(), archive), (std::vector<std::wstring>{L"CLIP.VDX", L"DATA.BIN"}));

    TreeView_SelectItem(tree(), childNamed(archive, L"CLIP.VDX"));
    EXPECT_TRUE(IsWindowEnabled(item(1008)));
    EXPECT_EQ(textOf(item(1006)), L"ZKW Assets\\V.RL / V.HVB\\CLIP.VDX");
    ASSERT_EQ(ListView_GetItemCount(details()), 5);
    EXPECT_EQ(cell(details(), 3, 0), L"FPS (header)");
    EXPECT_EQ(cell(details(), 3, 2), L"0x000F (15)");

    const HTREEITEM data = childNamed(archive, L"DATA.BIN");
    TreeView_SelectItem(tree(), data);
    EXPECT_FALSE(IsWindowEnabled(item(1008)));
    EXPECT_EQ(ListView_GetItemCount(details()), 3);
    TreeView_Expand(tree(), data, TVE_EXPAND);
    const HTREEITEM raw = childNamed(data, L"Raw resource bytes");
    ASSERT_NE(raw, nullptr);
    TreeView_SelectItem(tree(), raw);
    ASSERT_EQ(ListView_GetItemCount(details()), 4);
    EXPECT_EQ(cell(details(), 2, 0), L"0x00000000");
    EXPECT_EQ(cell(details(), 2, 2), L"07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07");
    EXPECT_EQ(cell(details(), 3, 2), L"07 07 07 07");
}

TEST_F(AssetBrowserWindow, TheFilterNarrowsTheArchivesAndClearingItRestoresThem) {
    SetWindowTextW(item(1004), L"other");
    EXPECT_EQ(childTexts(tree(), root()), (std::vector<std::wstring>{L"W.RL / W.HVB"}));
    SetWindowTextW(item(1004), L"NOTHING");
    EXPECT_TRUE(childTexts(tree(), root()).empty());
    SetWindowTextW(item(1004), L"");
    EXPECT_EQ(childTexts(tree(), root()).size(), 2u);
}

TEST_F(AssetBrowserWindow, OpenInVdxInfoShowsTheEntryOnTheVdxInfoPage) {
    const HTREEITEM archive = childNamed(root(), L"V.RL / V.HVB");
    TreeView_Expand(tree(), archive, TVE_EXPAND);
    TreeView_SelectItem(tree(), childNamed(archive, L"CLIP.VDX"));
    SendMessageW(item(1008), BM_CLICK, 0, 0);
    EXPECT_EQ(TabCtrl_GetCurSel(item(1001)), 1);
    EXPECT_TRUE(IsWindowVisible(item(1020)));
    EXPECT_FALSE(IsWindowVisible(tree()));
    EXPECT_EQ(textOf(item(1020)), (getAssetRoot() / "V.HVB").wstring() + L" -> CLIP.VDX");
}

TEST_F(AssetBrowserWindow, ClickingTheOffsetHeaderSortsTheChunksByValue) {
    // Two bitmaps: the second one's offset has a thousands separator, so as
    // text it would sort before the first one's "8".
    const testing::Picture picture{64, 32, Bytes(64 * 32, 5)};
    const Bytes clip = testing::buildVdx(
        {testing::bitmapChunk(picture, testing::rampPalette()), testing::bitmapChunk(picture, testing::rampPalette())});
    testing::writeHvbPair(dir.path(), "S", testing::buildHvb({{"TWO.VDX", clip}}));
    // The window scans the data root when it opens.
    destroyToolsWindow();
    openToolsWindow(owner);
    tools = toolsWindow();
    const HTREEITEM archive = childNamed(root(), L"S.RL / S.HVB");
    ASSERT_NE(archive, nullptr);
    TreeView_Expand(tree(), archive, TVE_EXPAND);
    TreeView_SelectItem(tree(), childNamed(archive, L"TWO.VDX"));
    SendMessageW(item(1008), BM_CLICK, 0, 0);
    const HWND bitmaps = item(1026);
    ASSERT_EQ(ListView_GetItemCount(bitmaps), 2) << textOf(item(1032));
    const std::wstring later = cell(bitmaps, 1, 1);
    ASSERT_NE(later.find(L','), std::wstring::npos) << later;

    auto clickOffsetHeader = [&] {
        NMLISTVIEW click{};
        click.hdr = NMHDR{bitmaps, 1026, static_cast<UINT>(LVN_COLUMNCLICK)};
        click.iItem = -1;
        click.iSubItem = 1;
        SendMessageW(tools, WM_NOTIFY, 1026, reinterpret_cast<LPARAM>(&click));
    };
    clickOffsetHeader();
    EXPECT_EQ(cell(bitmaps, 0, 1), L"8");
    EXPECT_EQ(cell(bitmaps, 1, 1), later);
    clickOffsetHeader();  // the same column again: descending
    EXPECT_EQ(cell(bitmaps, 0, 1), later);
    EXPECT_EQ(cell(bitmaps, 1, 1), L"8");
}

TEST_F(AssetBrowserWindow, TheCursorsTabChecksTheDataRootEachTimeItIsSelected) {
    EXPECT_EQ(textOf(item(1040)), L"Checking for ROB.HVB...");
    auto selectCursors = [&] {
        TabCtrl_SetCurSel(item(1001), 2);
        NMHDR header{item(1001), 1001, static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(tools, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
    };
    selectCursors();
    EXPECT_TRUE(IsWindowVisible(item(1040)));
    EXPECT_EQ(textOf(item(1040)), L"ROB.HVB not found!");
    EXPECT_FALSE(IsWindowEnabled(item(1041)));

    testing::writeFileBytes(dir / "rob.hvb", Bytes(10, 0));
    selectCursors();
    EXPECT_EQ(textOf(item(1040)), L"ROB.HVB found. Click Extract to export cursor images.");
    EXPECT_TRUE(IsWindowEnabled(item(1041)));
}

}  // namespace
}  // namespace tavrin
