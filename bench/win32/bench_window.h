#pragma once
// What the windowed benches share: a plain visible window of a given client
// size, draining its messages between frames, and the calling thread's
// processor time.

#include <windows.h>

#include <cstdint>

namespace tavrin::bench {

inline void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Kernel plus user time of the calling thread, in seconds.
inline double threadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

inline LRESULT CALLBACK benchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// An overlapped window at the top left whose client area is clientWidth x
// clientHeight, shown and with its first messages handled.
inline HWND openBenchWindow(const wchar_t* className, const wchar_t* title, int clientWidth, int clientHeight) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = benchWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr);
    pumpMessages();
    return window;
}

}  // namespace tavrin::bench
