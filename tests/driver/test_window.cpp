// tavrin_test_window.exe: a small window for the driver's own test. Its client
// area is 320x200, red in the top half and blue in the bottom half; its title
// lists what it received ("keys=... ups=... chars=... clicks=x,y;...
// raw=dx,dy wheel=...", raw being the sum of raw mouse motion and wheel the
// delta of each wheel message in turn); closing it ends the process with exit
// code 42.

#include <windows.h>

#include <string>

namespace {

std::wstring keys;
std::wstring ups;
std::wstring chars;
std::wstring clicks;
std::wstring wheels;
long rawX = 0;
long rawY = 0;

void updateTitle(HWND window) {
    const std::wstring title = L"keys=" + keys + L" ups=" + ups + L" chars=" + chars + L" clicks=" + clicks +
                               L" raw=" + std::to_wstring(rawX) + L"," + std::to_wstring(rawY) + L" wheel=" + wheels;
    SetWindowTextW(window, title.c_str());
}

void paintHalves(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    RECT top = client;
    top.bottom = client.bottom / 2;
    RECT bottom = client;
    bottom.top = top.bottom;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &top, red);
    FillRect(dc, &bottom, blue);
    DeleteObject(red);
    DeleteObject(blue);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        paintHalves(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintHalves(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_KEYDOWN:
        keys += std::to_wstring(wParam) + L",";
        updateTitle(window);
        return 0;
    case WM_KEYUP:
        ups += std::to_wstring(wParam) + L",";
        updateTitle(window);
        return 0;
    case WM_INPUT: {
        RAWINPUT record{};
        UINT size = sizeof record;
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &record, &size,
                            sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
            record.header.dwType == RIM_TYPEMOUSE && (record.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) == 0) {
            rawX += record.data.mouse.lLastX;
            rawY += record.data.mouse.lLastY;
            updateTitle(window);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CHAR:
        chars += static_cast<wchar_t>(wParam);
        updateTitle(window);
        return 0;
    case WM_MOUSEWHEEL:
        wheels += std::to_wstring(GET_WHEEL_DELTA_WPARAM(wParam)) + L",";
        updateTitle(window);
        return 0;
    case WM_LBUTTONDOWN:
        clicks += std::to_wstring(static_cast<short>(LOWORD(lParam))) + L"," +
                  std::to_wstring(static_cast<short>(HIWORD(lParam))) + L";";
        updateTitle(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(42);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"tavrinDriverTestWindow";
    if (!RegisterClassW(&windowClass)) return 1;
    RECT rect{0, 0, 320, 200};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRect(&rect, style, FALSE);
    HWND window = CreateWindowW(L"tavrinDriverTestWindow", L"keys= ups= chars= clicks= raw=0,0 wheel=", style, 50, 50,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    RAWINPUTDEVICE mouse{0x01, 0x02, 0, window};  // generic desktop, mouse
    RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
