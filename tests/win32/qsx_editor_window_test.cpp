// The script editor in the process that owns it: one window of the editor's
// class with the preview class beside it, its outer size and title, owned by
// the window that opened it; a second opening restores the first; the
// controls with their ids, classes and styles, the fixed-pitch font on the
// list and the listing; the layout on every resize down to its minimums; the
// listing pane that takes any length; the teardown.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "tools/script/qsx_editor_model.h"
#include "tools/script/win32/qsx_editor.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct QsxEditorWindow : ::testing::Test {
    testing::TempDir data{"tavrin-qsx-editor"};
    fs::path previousRoot = getAssetRoot();
    HWND owner = nullptr;

    void SetUp() override {
        testing::writeFileBytes(data / "SCRIPT.QSX", {0x00, 0x2A});
        setAssetRoot(data.path());
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 100, 80, 800, 600, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        destroyQsxEditor();
        if (owner != nullptr) DestroyWindow(owner);
        setAssetRoot(previousRoot);
    }
    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    static std::wstring className(HWND window) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        return name;
    }
    static std::wstring text(HWND window) {
        wchar_t buffer[256] = {};
        GetWindowTextW(window, buffer, 256);
        return buffer;
    }
    // The control's place in its parent's client area.
    static QsxControlRect placeOf(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
};

TEST_F(QsxEditorWindow, OpensOneWindowOwnedByTheGameAndRestoresIt) {
    openQsxEditor(owner);
    const HWND editor = qsxEditorWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(className(editor), L"tavrinQsxEditor");
    EXPECT_EQ(text(editor), L"tavrin \u2014 QSX Editor");
    EXPECT_EQ(GetWindow(editor, GW_OWNER), owner);
    RECT outer{};
    GetWindowRect(editor, &outer);
    // A screen narrower than the window caps it at the largest tracking size.
    EXPECT_EQ(outer.right - outer.left, std::min(1550, GetSystemMetrics(SM_CXMAXTRACK)));
    EXPECT_EQ(outer.bottom - outer.top, 920);
    EXPECT_NE(GetWindowLongW(editor, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    WNDCLASSEXW preview{};
    preview.cbSize = sizeof(preview);
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"tavrinQsxPreview", &preview));
    EXPECT_EQ(preview.hCursor, LoadCursorW(nullptr, IDC_CROSS));

    ShowWindow(editor, SW_MINIMIZE);
    pump();
    ASSERT_TRUE(IsIconic(editor));
    openQsxEditor(owner);
    pump();
    EXPECT_EQ(qsxEditorWindow(), editor);
    EXPECT_FALSE(IsIconic(editor));

    destroyQsxEditor();
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(qsxEditorWindow(), nullptr);
}

TEST_F(QsxEditorWindow, CreatesTheControlsWithTheirClassesAndStyles) {
    openQsxEditor(owner);
    const HWND editor = qsxEditorWindow();
    ASSERT_NE(editor, nullptr);
    struct Control {
        int id;
        const wchar_t* className;
        const wchar_t* text;
        DWORD style;
        bool clientEdge;
    };
    const Control controls[] = {
        // The list boxes show WS_VSCROLL only while their scroll bar is
        // shown, so it is not looked for on them.
        {5100, L"ListBox", nullptr, LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, true},
        {5101, L"Edit", nullptr,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL, true},
        {5102, L"ComboBox", nullptr, CBS_DROPDOWNLIST, false},
        {5103, L"ComboBox", nullptr, CBS_DROPDOWNLIST, false},
        {5104, L"Button", L"Reload", 0, false},
        {5105, L"Button", L"Decompile...", 0, false},
        {5106, L"Button", L"Assemble As...", 0, false},
        {5107, L"Button", L"Previous", 0, false},
        {5108, L"Button", L"Play", 0, false},
        {5109, L"Button", L"Stop", 0, false},
        {5110, L"Button", L"Next", 0, false},
        {5111, L"msctls_statusbar32", nullptr, 0, false},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        const HWND control = GetDlgItem(editor, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(_wcsicmp(className(control).c_str(), c.className), 0) << className(control).c_str();
        const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | c.style), WS_CHILD | WS_VISIBLE | c.style);
        EXPECT_EQ((GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, c.clientEdge);
        if (c.text != nullptr) EXPECT_EQ(text(control), c.text);
    }
    // The preview pane: the one child of the preview class, with a client edge.
    const HWND preview = FindWindowExW(editor, nullptr, L"tavrinQsxPreview", nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(GetWindowLongW(preview, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);

    // Consolas at 15 pixels on the list and the listing.
    for (const int id : {5100, 5101}) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(editor, id), WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTW info{};
        ASSERT_NE(GetObjectW(font, sizeof(info), &info), 0);
        EXPECT_STREQ(info.lfFaceName, L"Consolas");
        EXPECT_EQ(info.lfHeight, -15);
        EXPECT_EQ(info.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
    }
    // The listing takes text of any length, not the edit control's default.
    EXPECT_GT(SendMessageW(GetDlgItem(editor, 5101), EM_GETLIMITTEXT, 0, 0), 0x10000);
    // SCRIPT.QSX was listed and decoded on opening.
    EXPECT_EQ(SendMessageW(GetDlgItem(editor, 5100), LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(text(GetDlgItem(editor, 5111)), L"SCRIPT.QSX \u2014 2 instructions \u2014 no input loops");
}

TEST_F(QsxEditorWindow, LaysTheControlsOutOnEveryResize) {
    openQsxEditor(owner);
    const HWND editor = qsxEditorWindow();
    ASSERT_NE(editor, nullptr);
    for (const SIZE outer : {SIZE{1550, 920}, SIZE{1200, 700}, SIZE{500, 200}}) {
        SCOPED_TRACE(outer.cx);
        SetWindowPos(editor, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
        pump();
        RECT client{};
        GetClientRect(editor, &client);
        const QsxEditorLayout l = qsxEditorLayout(client.right, client.bottom);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5100)), l.scriptList);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5101)), l.textPane);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5104)), l.reload);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5106)), l.assemble);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5107)), l.previous);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5110)), l.next);
        EXPECT_EQ(placeOf(FindWindowExW(editor, nullptr, L"tavrinQsxPreview", nullptr)), l.preview);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5102)).x, l.loopList.x);
        EXPECT_EQ(placeOf(GetDlgItem(editor, 5103)).x, l.sceneList.x);
    }
    // Below 622 x 174 the list and the listing keep their minimum sizes.
    EXPECT_EQ(placeOf(GetDlgItem(editor, 5100)).height, 100);
    EXPECT_EQ(placeOf(GetDlgItem(editor, 5101)).width, 400 * 48 / 100);
}

}  // namespace
}  // namespace tavrin
