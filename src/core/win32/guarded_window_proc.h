#pragma once
// A window procedure that lets no C++ exception cross the system's dispatch:
// the window's message handler runs inside it, and a failure is reported in
// the window's own status line as "Error: " followed by the message, the
// message counting as handled. The developer windows all use it, so none of
// them is closed by a failure.

#include <windows.h>

#include <exception>
#include <string>

namespace tavrin {

using WindowMessageHandler = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using StatusLineReport = void (*)(const std::string& text);

template <WindowMessageHandler handler, StatusLineReport report>
LRESULT CALLBACK guardedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return handler(window, message, wParam, lParam);
    } catch (const std::exception& error) {
        report(std::string("Error: ") + error.what());
    } catch (...) {
        report("Error: unexpected failure");
    }
    return 0;
}

}  // namespace tavrin
