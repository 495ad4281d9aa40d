#include "dungeon/win32/dungeon_platform_win32.h"

#include <windows.h>

#include "dungeon/dungeon_platform.h"
#include "engine/engine_instance.h"
#include "engine/win32/main_window.h"

namespace tavrin {

namespace {

bool cursorPosition(int& x, int& y) {
    POINT point{};
    if (!GetCursorPos(&point)) return false;
    x = point.x;
    y = point.y;
    return true;
}

bool clientCentre(void* window, int& x, int& y) {
    const HWND mainWindow = static_cast<HWND>(window);
    RECT client{};
    if (mainWindow == nullptr || !GetClientRect(mainWindow, &client)) return false;
    POINT centre{(client.right - client.left) / 2, (client.bottom - client.top) / 2};
    if (!ClientToScreen(mainWindow, &centre)) return false;
    x = centre.x;
    y = centre.y;
    return true;
}

}  // namespace

void installDungeonPlatform() {
    dungeonPlatform.showCursor = [](bool show) { ShowCursor(show ? TRUE : FALSE); };
    dungeonPlatform.cursorPosition = cursorPosition;
    dungeonPlatform.clientCentre = clientCentre;
    dungeonPlatform.setCursorPosition = [](int x, int y) { SetCursorPos(x, y); };
    dungeonPlatform.setWindowTitle = [](const char* text) {
        if (const HWND mainWindow = mainWindowHandle(engineState)) SetWindowTextA(mainWindow, text);
    };
}

}  // namespace tavrin
