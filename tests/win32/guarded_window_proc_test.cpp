// The developer windows' guarded procedure: a failure in a message handler is
// reported in the window's status line and never crosses the dispatch.

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/win32/guarded_window_proc.h"

namespace tavrin {
namespace {

constexpr UINT throwStandard = WM_APP + 1;
constexpr UINT throwOther = WM_APP + 2;
constexpr UINT answer = WM_APP + 3;

std::vector<std::string> statusLines;

LRESULT testHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case throwStandard:
            throw std::runtime_error("Cannot open HVB file.");
        case throwOther:
            throw 42;
        case answer:
            return 1234;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void recordStatus(const std::string& text) { statusLines.push_back(text); }

TEST(GuardedWindowProc, AFailureGoesToTheStatusLineAndTheWindowLivesOn) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = guardedWindowProc<testHandler, recordStatus>;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"tavrinGuardedProcTest";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    statusLines.clear();

    EXPECT_EQ(SendMessageW(window, answer, 0, 0), 1234) << "a handled message keeps its result";
    EXPECT_TRUE(statusLines.empty());
    EXPECT_EQ(SendMessageW(window, throwStandard, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window, throwOther, 0, 0), 0);
    const std::vector<std::string> expected{"Error: Cannot open HVB file.", "Error: unexpected failure"};
    EXPECT_EQ(statusLines, expected);
    EXPECT_TRUE(IsWindow(window));
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

}  // namespace
}  // namespace tavrin
