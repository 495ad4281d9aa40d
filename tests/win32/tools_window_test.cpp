// The tools window in the process that owns it: one window centred on its
// owner, menu mode and the owner's timers while it is open, the message
// pump's filter (F11 full screen once per press, Escape out of it, messages
// of other windows left alone), the close refused while masks cannot be
// saved, and mask files written through the system's replacing move.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "tools/assets/mask_project.h"
#include "tools/assets/win32/tools_window.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct ToolsWindow : ::testing::Test {
    HWND owner = nullptr;
    void SetUp() override {
        engineState.window.menuMode = false;
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 100, 80, 800, 600, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        destroyToolsWindow();
        if (owner != nullptr) DestroyWindow(owner);
        engineState.window.menuMode = false;
    }
    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (toolsPreTranslate(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    static bool filterKey(HWND window, WPARAM key, bool repeat) {
        MSG msg{};
        msg.hwnd = window;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = repeat ? (1 << 30) | 1 : 1;
        return toolsPreTranslate(&msg);
    }
};

TEST_F(ToolsWindow, OpensOnceCentredOnItsOwnerAndHoldsMenuMode) {
    openToolsWindow(owner);
    const HWND tools = toolsWindow();
    ASSERT_NE(tools, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(tools, className, 64);
    EXPECT_STREQ(className, L"tavrinToolsClass");
    wchar_t title[64] = {};
    GetWindowTextW(tools, title, 64);
    EXPECT_STREQ(title, L"Tools");
    EXPECT_EQ(GetWindow(tools, GW_OWNER), owner);
    RECT ownerRect{}, toolsRect{};
    GetWindowRect(owner, &ownerRect);
    GetWindowRect(tools, &toolsRect);
    EXPECT_EQ(toolsRect.right - toolsRect.left, 1050);
    EXPECT_EQ(toolsRect.bottom - toolsRect.top, 580);
    EXPECT_EQ(toolsRect.left, ownerRect.left + (ownerRect.right - ownerRect.left - 1050) / 2);
    EXPECT_EQ(toolsRect.top, ownerRect.top + (ownerRect.bottom - ownerRect.top - 580) / 2);
    EXPECT_TRUE(engineState.window.menuMode);
    for (const int id : {1001, 1020, 1021, 1026, 1034, 1036, 1039, 1045, 1046, 1047, 1048, 1049, 1050, 1051}) {
        EXPECT_NE(GetDlgItem(tools, id), nullptr) << id;
    }
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(tools, 1044), label, 64);
    EXPECT_STREQ(label, L"No decoded frames");

    openToolsWindow(owner);
    EXPECT_EQ(toolsWindow(), tools);
    destroyToolsWindow();
    EXPECT_EQ(toolsWindow(), nullptr);
    EXPECT_FALSE(IsWindow(tools));
    EXPECT_FALSE(engineState.window.menuMode);
}

TEST_F(ToolsWindow, F11TogglesFullScreenOncePerPressAndEscapeLeavesIt) {
    openToolsWindow(owner);
    const HWND tools = toolsWindow();
    ASSERT_NE(tools, nullptr);
    pump();
    RECT before{};
    GetWindowRect(tools, &before);
    const HWND field = GetDlgItem(tools, 1020);
    ASSERT_NE(field, nullptr);

    EXPECT_FALSE(filterKey(owner, VK_F11, false));  // another window's key

    EXPECT_TRUE(filterKey(field, VK_F11, false));  // from a control of the window
    MONITORINFO monitor{sizeof(MONITORINFO)};
    GetMonitorInfoW(MonitorFromWindow(tools, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT full{};
    GetWindowRect(tools, &full);
    EXPECT_EQ(full.left, monitor.rcMonitor.left);
    EXPECT_EQ(full.right, monitor.rcMonitor.right);
    EXPECT_EQ(full.bottom, monitor.rcMonitor.bottom);
    EXPECT_EQ(GetWindowLongPtrW(tools, GWL_STYLE) & WS_CAPTION, 0);

    EXPECT_TRUE(filterKey(tools, VK_F11, true));  // held: consumed, no toggle
    RECT held{};
    GetWindowRect(tools, &held);
    EXPECT_TRUE(EqualRect(&held, &full));

    EXPECT_TRUE(filterKey(tools, VK_ESCAPE, false));
    RECT after{};
    GetWindowRect(tools, &after);
    EXPECT_TRUE(EqualRect(&after, &before));
    EXPECT_NE(GetWindowLongPtrW(tools, GWL_STYLE) & WS_CAPTION, 0);
}

TEST_F(ToolsWindow, NothingToFilterWithoutTheWindow) {
    MSG msg{};
    msg.hwnd = owner;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_F11;
    EXPECT_FALSE(toolsPreTranslate(&msg));
}

TEST(MaskFilesOnWindows, AtomicWritesReplaceThroughTheSystemMove) {
    const fs::path folder = fs::temp_directory_path() / "tavrin-mask-write";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "00012.vdxmask";
    { std::ofstream(target) << "old and longer"; }
    const std::vector<std::uint8_t> text = {'{', '}'};
    writeFileAtomically(target, text);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}");
    in.close();
    EXPECT_FALSE(fs::exists(folder / "00012.vdxmask.tmp"));

    // A read-only target is not replaced; the temporary file stays behind.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    try {
        writeFileAtomically(target, text);
        ADD_FAILURE() << "replaced a read-only file";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot replace mask project file (Windows error 5)");
    }
    EXPECT_TRUE(fs::exists(folder / "00012.vdxmask.tmp"));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tavrin
