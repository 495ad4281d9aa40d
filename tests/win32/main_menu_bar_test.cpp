// The menu bar in the process that owns it: its menus, items, ids and
// separators, and a new bar replacing (and freeing) the one attached before.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/win32/main_menu_win32.h"

namespace tavrin {
namespace {

std::string menuLine(HMENU bar, int index) {
    wchar_t title[64] = {};
    GetMenuStringW(bar, static_cast<UINT>(index), title, 64, MF_BYPOSITION);
    std::string line;
    for (wchar_t c : std::wstring(title)) line.push_back(static_cast<char>(c));
    line += ":";
    const HMENU popup = GetSubMenu(bar, index);
    const int count = popup != nullptr ? GetMenuItemCount(popup) : -1;
    for (int k = 0; k < count; ++k) {
        line += k == 0 ? " " : "|";
        if ((GetMenuState(popup, static_cast<UINT>(k), MF_BYPOSITION) & MF_SEPARATOR) != 0) {
            line += "-";
            continue;
        }
        wchar_t text[64] = {};
        GetMenuStringW(popup, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
        for (wchar_t c : std::wstring(text)) line.push_back(static_cast<char>(c));
        line += "=" + std::to_string(GetMenuItemID(popup, k));
    }
    return line;
}

struct MenuBarWindow : ::testing::Test {
    HWND window = nullptr;
    void SetUp() override {
        window = CreateWindowExW(0, L"STATIC", L"menu test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (window != nullptr) DestroyWindow(window);
    }
};

TEST_F(MenuBarWindow, BuildsFileToolsAndHelpWithTheirIds) {
    initMenu(window);
    const HMENU bar = GetMenu(window);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(menuLine(bar, 0), "File: Load=1|Save=2|-|Config...=6|-|Exit=3");
    EXPECT_EQ(menuLine(bar, 1), "Tools: Asset Browser...=4|QSX Editor...=5");
    EXPECT_EQ(menuLine(bar, 2), "Help: About=7|-|GitHub=8|-|Check for Updates...=9");
}

TEST_F(MenuBarWindow, ANewBarReplacesAndFreesTheOldOne) {
    initMenu(window);
    const HMENU first = GetMenu(window);
    initMenu(window);
    const HMENU second = GetMenu(window);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsMenu(first));
    EXPECT_EQ(menuLine(second, 2), "Help: About=7|-|GitHub=8|-|Check for Updates...=9");
}

TEST_F(MenuBarWindow, UnknownCommandsDoNothing) {
    initMenu(window);
    for (WPARAM id : {WPARAM{0}, WPARAM{1}, WPARAM{2}, WPARAM{10}, WPARAM{0xFFFF}}) {
        EXPECT_EQ(handleMenuCommand(window, id), 0) << id;
    }
    EXPECT_TRUE(IsWindow(window));
}

}  // namespace
}  // namespace tavrin
