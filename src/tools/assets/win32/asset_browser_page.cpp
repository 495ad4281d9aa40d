// The Asset Browser page of the tools window. The model (scan, filter, tree
// nodes, detail rows, saving) is portable (asset_browser.h, asset_tree.h,
// resource_actions.h); this file shows it in the tree view and the details
// list and runs the menus, dialogs and clipboard.

#include "tools/assets/win32/asset_browser_page.h"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "core/utf8_path.h"
#include "core/win32/unique_win_handle.h"
#include "core/win32/wide_text.h"
#include "tools/assets/asset_browser.h"
#include "tools/assets/asset_tree.h"
#include "tools/assets/resource_actions.h"
#include "tools/assets/tools_layout.h"
#include "tools/assets/win32/file_dialogs.h"
#include "tools/assets/win32/page_controls.h"

namespace tavrin {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is shared with the model");

struct AssetPage {
    ToolsFrame* frame = nullptr;
    HWND window = nullptr;
    std::map<int, HWND> controls;  // by id
    std::vector<HWND> ordered;     // creation order
    AssetBrowser browser;
    bool treeRebuilding = false;
    int folderIcon = 0;
    int openFolderIcon = 0;
};

AssetPage pages;

HWND control(int id) {
    const auto found = pages.controls.find(id);
    return found == pages.controls.end() ? nullptr : found->second;
}

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

void setText(int id, const std::string& text) { setControlText(control(id), text); }

void setStatus(const std::string& text) { setText(toolsBrowserStatusId, text); }

// ---------------------------------------------------------------------------
// Details list
// ---------------------------------------------------------------------------

void addDetailRow(const DetailRow& row) {
    const HWND list = control(toolsDetailsListId);
    if (list == nullptr) return;
    std::wstring name = widen(row.name);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = name.data();
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) return;
    std::wstring type = widen(row.type);
    std::wstring data = widen(row.data);
    ListView_SetItemText(list, at, 1, type.data());
    ListView_SetItemText(list, at, 2, data.data());
}

// ---------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------

HTREEITEM insertAssetTreeNode(HTREEITEM parent, std::size_t index) {
    const HWND tree = control(toolsAssetTreeId);
    if (tree == nullptr) return nullptr;
    const AssetTreeNode& node = pages.browser.treeNodes[index];
    std::wstring label = wide(node.label);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    insert.item.pszText = label.data();
    insert.item.lParam = static_cast<LPARAM>(index + 1);
    insert.item.iImage = pages.folderIcon;
    insert.item.iSelectedImage = pages.openFolderIcon;
    insert.item.cChildren = node.hasChildren ? 1 : 0;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The node index of a tree item (nothing while the tree is being rebuilt).
std::optional<std::size_t> assetTreeNodeAt(HTREEITEM item) {
    const HWND tree = control(toolsAssetTreeId);
    if (item == nullptr || tree == nullptr || pages.treeRebuilding) return std::nullopt;
    TVITEMW query{};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    if (!TreeView_GetItem(tree, &query)) return std::nullopt;
    if (query.lParam <= 0 || static_cast<std::size_t>(query.lParam) > pages.browser.treeNodes.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(query.lParam) - 1;
}

void clearAssetViews() {
    pages.treeRebuilding = true;
    if (HWND tree = control(toolsAssetTreeId)) TreeView_DeleteAllItems(tree);
    if (HWND list = control(toolsDetailsListId)) ListView_DeleteAllItems(list);
    pages.browser.clearViews();
    pages.treeRebuilding = false;
}

void buildAssetTree() {
    clearAssetViews();
    const HWND tree = control(toolsAssetTreeId);
    if (tree == nullptr) return;
    std::array<wchar_t, 256> filter{};
    if (HWND field = control(toolsFilterFieldId)) GetWindowTextW(field, filter.data(), static_cast<int>(filter.size()));
    const std::u16string filterText(filter.data(), filter.data() + std::wcslen(filter.data()));
    const std::vector<std::size_t> archives = buildAssetTreeNodes(pages.browser, filterText);
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    const HTREEITEM root = insertAssetTreeNode(TVI_ROOT, 0);
    for (const std::size_t archive : archives) insertAssetTreeNode(root, archive);
    TreeView_Expand(tree, root, TVE_EXPAND);
    TreeView_SelectItem(tree, root);
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
}

void expandItem(HTREEITEM item) {
    const std::optional<std::size_t> node = assetTreeNodeAt(item);
    if (!node) return;
    for (const std::size_t child : expandAssetTreeNode(pages.browser, *node)) insertAssetTreeNode(item, child);
}

void showAssetDetails(HTREEITEM item) {
    const std::optional<std::size_t> node = assetTreeNodeAt(item);
    if (!node) return;
    if (HWND list = control(toolsDetailsListId)) ListView_DeleteAllItems(list);
    if (HWND button = control(toolsOpenInVdxInfoId)) EnableWindow(button, opensInVdxInfo(pages.browser, *node));
    const std::u16string path = assetNodePath(pages.browser, *node);
    if (HWND status = control(toolsBrowserStatusId)) SetWindowTextW(status, wide(path).c_str());
    std::vector<DetailRow> rows;
    // A 4 KB range is 256 rows: the list repaints once, after the last.
    auto addRows = [&] {
        const HWND list = control(toolsDetailsListId);
        if (list != nullptr) SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        for (const DetailRow& row : rows) addDetailRow(row);
        if (list != nullptr) {
            SendMessageW(list, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(list, nullptr, TRUE);
        }
    };
    try {
        tavrin::showAssetDetails(pages.browser, *node, rows);
    } catch (...) {
        addRows();
        throw;
    }
    addRows();
}

// ---------------------------------------------------------------------------
// Actions on a resource
// ---------------------------------------------------------------------------

void openResourceInVdxInfo(std::uint64_t index) {
    if (index >= pages.browser.assetEntries.size()) return;
    const AssetEntry& entry = pages.browser.assetEntries[index];
    if (!isVdxResource(pages.browser, index)) {
        setStatus(notAVdxResourceText(entry));
        return;
    }
    pages.frame->openInVdxInfo(entry.archivePath, entry.entry);
}

void saveResourceAs(HWND owner, std::uint64_t index) {
    if (index >= pages.browser.assetEntries.size()) return;
    const ResourceSaveDialog settings = resourceSaveDialog(pages.browser, index);
    const std::filesystem::path file = chooseFileToSave(owner, wide(settings.filter), wide(settings.title),
                                                        wide(widenBytes(settings.initialName)),
                                                        wide(settings.defaultExtension));
    if (file.empty()) return;
    setStatus(copyResourceToFile(pages.browser.assetEntries[index], file));
}

void openSelectedInVdxInfo() {
    const HWND tree = control(toolsAssetTreeId);
    if (tree == nullptr) return;
    const std::optional<std::size_t> node = assetTreeNodeAt(TreeView_GetSelection(tree));
    if (!node) return;
    const AssetTreeNode& selected = pages.browser.treeNodes[*node];
    if (selected.kind == AssetNodeKind::Archive || !isVdxResource(pages.browser, selected.resourceIndex)) return;
    openResourceInVdxInfo(selected.resourceIndex);
}

void showTreeMenu() {
    const HWND tree = control(toolsAssetTreeId);
    if (tree == nullptr) return;
    POINT cursor;
    GetCursorPos(&cursor);
    TVHITTESTINFO hit{};
    hit.pt = cursor;
    ScreenToClient(tree, &hit.pt);
    if (const HTREEITEM item = TreeView_HitTest(tree, &hit)) TreeView_SelectItem(tree, item);
    const std::optional<std::size_t> node = assetTreeNodeAt(TreeView_GetSelection(tree));
    if (!node) return;
    const AssetTreeNode selected = pages.browser.treeNodes[*node];
    if (selected.resourceIndex == noResource || selected.kind == AssetNodeKind::Archive) return;
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    const bool vdx = isVdxResource(pages.browser, selected.resourceIndex);
    AppendMenuW(menu.get(), MF_STRING | (vdx ? MF_ENABLED : MF_GRAYED), 1, L"Open in VDX Info...");
    AppendMenuW(menu.get(), MF_STRING, 2, L"Save Resource As...");
    const int command = static_cast<int>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, pages.window, nullptr));
    if (command == 1) openResourceInVdxInfo(selected.resourceIndex);
    if (command == 2) saveResourceAs(pages.window, selected.resourceIndex);
}

void copyToClipboard(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return;
    if (void* target = GlobalLock(memory)) {
        std::memcpy(target, text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    if (!OpenClipboard(pages.window)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it accepts it.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
}

LRESULT onAssetTreeNotify(const NMHDR& header) {
    if (pages.treeRebuilding) return 0;
    const bool expanding = header.code == TVN_ITEMEXPANDINGW;
    try {
        if (expanding) {
            const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
            if ((change.action & TVE_EXPAND) != 0) expandItem(change.itemNew.hItem);
        } else if (header.code == TVN_SELCHANGEDW) {
            showAssetDetails(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem);
        } else if (header.code == NM_RCLICK) {
            showTreeMenu();
        }
    } catch (const std::exception& error) {
        addDetailRow(DetailRow{"Error", "STRING", error.what()});
        setStatus(error.what());
        return expanding ? TRUE : 0;
    }
    return 0;
}

void showCopyValueMenu() {
    const HWND list = control(toolsDetailsListId);
    if (list == nullptr) return;
    const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (row < 0) return;
    POINT cursor;
    GetCursorPos(&cursor);
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    AppendMenuW(menu.get(), MF_STRING, 1, L"Copy value");
    const int command = static_cast<int>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, pages.window, nullptr));
    if (command != 1) return;
    std::array<wchar_t, 4096> data{};
    ListView_GetItemText(list, row, 2, data.data(), static_cast<int>(data.size()));
    copyToClipboard(data.data());
}

}  // namespace

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

void createAssetBrowserPage(ToolsFrame& frame) {
    pages.frame = &frame;
    pages.window = frame.window();
    pages.ordered.clear();
    auto add = [&](int slot, int id, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle) {
        const HWND handle = createPageControl(pages.window, id, className, text, style, exStyle);
        if (handle != nullptr) pages.controls[slot] = handle;
        pages.ordered.push_back(handle);
        return handle;
    };
    add(toolsFolderFieldId, toolsFolderFieldId, L"EDIT", L"", ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    add(toolsBrowseFolderId, toolsBrowseFolderId, L"BUTTON", L"Browse folder...", BS_PUSHBUTTON, 0);
    add(toolsFilterLabelSlot, -1, L"STATIC", L"Filter:", 0, 0);
    add(toolsFilterFieldId, toolsFilterFieldId, L"EDIT", L"", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    const HWND list = add(toolsDetailsListId, toolsDetailsListId, WC_LISTVIEWW, L"",
                          LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_CLIPSIBLINGS | WS_TABSTOP,
                          WS_EX_CLIENTEDGE);
    add(toolsBrowserStatusId, toolsBrowserStatusId, L"STATIC",
        L"Select a ZKW data folder. Double-click a VDX asset to inspect its frames.", 0, 0);
    const HWND tree = add(toolsAssetTreeId, toolsAssetTreeId, WC_TREEVIEWW, L"",
                          TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP,
                          WS_EX_CLIENTEDGE);
    const HWND open = add(toolsOpenInVdxInfoId, toolsOpenInVdxInfoId, L"BUTTON", L"Open in VDX Info...",
                          BS_PUSHBUTTON | WS_TABSTOP, 0);
    if (open != nullptr) EnableWindow(open, FALSE);

    if (tree != nullptr) {
        // The system's small icons: a closed folder, and an open one for the
        // selection. The list is the system's own: the tree never destroys it.
        SHFILEINFOW info{};
        const HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(
            SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                           SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
        pages.folderIcon = info.iIcon;
        SHFILEINFOW open{};
        SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &open, sizeof(open),
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON | SHGFI_USEFILEATTRIBUTES);
        pages.openFolderIcon = open.iIcon;
        if (icons != nullptr) TreeView_SetImageList(tree, icons, TVSIL_NORMAL);
    }
    if (list != nullptr) {
        ListView_SetExtendedListViewStyle(list, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
        addListColumns(list, {{L"Name", 200}, {L"Type", 110}, {L"Data", 520}});
    }
}

std::vector<HWND> assetBrowserControls() { return pages.ordered; }
HWND assetBrowserControl(int id) { return control(id); }

void scanAssetFolderInWindow(const std::filesystem::path& folder) {
    try {
        clearAssetViews();
        if (const std::optional<std::string> error = scanAssetFolder(pages.browser, folder)) {
            setStatus("Error: " + *error);
            return;
        }
        setText(toolsFolderFieldId, pathToUtf8(pages.browser.assetFolder));
        buildAssetTree();
    } catch (const std::exception& error) {
        pages.browser.assetEntries.clear();
        setStatus(std::string("Error: ") + error.what());
    }
}

std::optional<LRESULT> onAssetBrowserNotify(const NMHDR& header) {
    const int id = static_cast<int>(header.idFrom);
    if (id == toolsAssetTreeId) return onAssetTreeNotify(header);
    if (id == toolsDetailsListId && header.code == NM_RCLICK) {
        showCopyValueMenu();
        return 0;
    }
    return std::nullopt;
}

bool onAssetBrowserCommand(int id, int code) {
    switch (id) {
        case toolsBrowseFolderId: {
            const std::filesystem::path folder = browseForFolder(pages.window);
            if (!folder.empty()) scanAssetFolderInWindow(folder);
            return true;
        }
        case toolsFilterFieldId:
            if (code == EN_CHANGE) buildAssetTree();
            return true;
        case toolsOpenInVdxInfoId:
            openSelectedInVdxInfo();
            return true;
        default:
            return false;
    }
}

void destroyAssetBrowserPage() {
    pages.treeRebuilding = true;
    pages.browser.clearViews();
    pages.treeRebuilding = false;
    pages.browser.assetEntries.clear();
    pages.browser.assetFolder.clear();
    pages.controls.clear();
    pages.ordered.clear();
    pages.window = nullptr;
    pages.frame = nullptr;
}

}  // namespace tavrin
