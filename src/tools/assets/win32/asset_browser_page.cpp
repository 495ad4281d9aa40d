// The Asset Browser and Cursors pages of the tools window. The model (scan,
// filter, tree nodes, detail rows, saving) is portable (asset_browser.h,
// asset_tree.h, resource_actions.h); this file shows it in the tree view and
// the details list and runs the menus, dialogs and clipboard.

#include "tools/assets/win32/asset_browser_page.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "core/utf8_path.h"
#include "core/win32/wide_text.h"
#include "tools/assets/asset_browser.h"
#include "tools/assets/asset_tree.h"
#include "tools/assets/resource_actions.h"
#include "tools/assets/tools_layout.h"
#include "tools/assets/win32/tools_window.h"

namespace tavrin {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is shared with the model");

struct AssetPages {
    HWND window = nullptr;
    std::map<int, HWND> controls;         // both pages, by id
    std::vector<HWND> browserControls;    // creation order
    std::vector<HWND> cursorControls;     // creation order
    AssetBrowser browser;
    bool treeRebuilding = false;
    int folderIcon = 0;
    int openFolderIcon = 0;
};

AssetPages pages;

HWND control(int id) {
    const auto found = pages.controls.find(id);
    return found == pages.controls.end() ? nullptr : found->second;
}

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

void setText(int id, const std::string& text) {
    if (HWND handle = control(id)) SetWindowTextW(handle, widen(text).c_str());
}

void setStatus(const std::string& text) { setText(toolsBrowserStatusId, text); }

HWND createControl(HWND parent, int slot, int id, const wchar_t* className, const wchar_t* text, DWORD style,
                   DWORD exStyle) {
    const HWND handle = CreateWindowExW(exStyle, className, text, WS_CHILD | style, 0, 0, 1, 1, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                        nullptr);
    if (handle != nullptr) {
        pages.controls[slot] = handle;
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    }
    return handle;
}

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
    setVdxInfoArchivePath(pathToUtf8(entry.archivePath));
    loadVdxInfoFromArchive(entry.entry);
    // Shown also when the load reported an error: the page's status line has it.
    selectToolsTab(1);
}

void saveResourceAs(HWND owner, std::uint64_t index) {
    if (index >= pages.browser.assetEntries.size()) return;
    const ResourceSaveDialog settings = resourceSaveDialog(pages.browser, index);
    std::array<wchar_t, 260> file{};
    const std::wstring initial = wide(widenBytes(settings.initialName));
    std::wmemcpy(file.data(), initial.c_str(), std::min<std::size_t>(initial.size(), file.size() - 1));
    const std::wstring filter = wide(settings.filter);
    const std::wstring title = wide(settings.title);
    const std::wstring extension = wide(settings.defaultExtension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return;
    setStatus(copyResourceToFile(pages.browser.assetEntries[index], std::filesystem::path(file.data())));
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
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const bool vdx = isVdxResource(pages.browser, selected.resourceIndex);
    AppendMenuW(menu, MF_STRING | (vdx ? MF_ENABLED : MF_GRAYED), 1, L"Open in VDX Info...");
    AppendMenuW(menu, MF_STRING, 2, L"Save Resource As...");
    const int command = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, pages.window, nullptr));
    DestroyMenu(menu);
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

}  // namespace

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

void createAssetBrowserPage(HWND window) {
    pages.window = window;
    pages.browserControls.clear();
    auto add = [&](int slot, int id, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle) {
        const HWND handle = createControl(window, slot, id, className, text, style, exStyle);
        pages.browserControls.push_back(handle);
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
        // The system's small icons: a closed folder, and an open one for the selection.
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
        const std::array<std::pair<const wchar_t*, int>, 3> columns = {
            {{L"Name", 200}, {L"Type", 110}, {L"Data", 520}}};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = const_cast<wchar_t*>(columns[i].first);
            column.cx = columns[i].second;
            column.iSubItem = static_cast<int>(i);
            SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
    }
}

void createCursorPage(HWND window) {
    pages.cursorControls.clear();
    pages.cursorControls.push_back(
        createControl(window, cursorsTextId, cursorsTextId, L"STATIC", widen(cursorPageInitialText).c_str(), 0, 0));
    const HWND button = createControl(window, cursorsExtractId, cursorsExtractId, L"BUTTON", L"Extract Cursors",
                                      BS_PUSHBUTTON | WS_TABSTOP, 0);
    if (button != nullptr) EnableWindow(button, FALSE);
    pages.cursorControls.push_back(button);
}

std::vector<HWND> assetBrowserControls() { return pages.browserControls; }
std::vector<HWND> cursorPageControls() { return pages.cursorControls; }
HWND assetPageControl(int id) { return control(id); }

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
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING, 1, L"Copy value");
    const int command = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, pages.window, nullptr));
    DestroyMenu(menu);
    if (command != 1) return;
    std::array<wchar_t, 4096> data{};
    ListView_GetItemText(list, row, 2, data.data(), static_cast<int>(data.size()));
    copyToClipboard(data.data());
}

bool onAssetPageCommand(int id, int code) {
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
        case cursorsExtractId: {
            setText(cursorsTextId, "Extracting cursors...");
            if (HWND text = control(cursorsTextId)) UpdateWindow(text);
            setText(cursorsTextId, extractCursorsFromDataRoot());
            return true;
        }
        default:
            return false;
    }
}

void refreshCursorPage() {
    const CursorPageState state = cursorPageState();
    setText(cursorsTextId, state.text);
    if (HWND button = control(cursorsExtractId)) EnableWindow(button, state.extractEnabled);
}

void destroyAssetPages() {
    pages.treeRebuilding = true;
    pages.browser.clearViews();
    pages.treeRebuilding = false;
    pages.browser.assetEntries.clear();
    pages.browser.assetFolder.clear();
    pages.controls.clear();
    pages.browserControls.clear();
    pages.cursorControls.clear();
    pages.window = nullptr;
}

}  // namespace tavrin
