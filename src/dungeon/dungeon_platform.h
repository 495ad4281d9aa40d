#pragma once
// What the dungeon view needs of the operating system: the cursor's
// visibility and position, and the main window's centre and title. The error
// box and the window size are the engine's (engine_platform.h), which the
// dungeon, above it, calls directly. The Windows layer installs these at
// start-up; while a seam is absent the call does nothing (and a position
// cannot be read).

namespace tavrin {

struct DungeonPlatform {
    // ShowCursor(TRUE) or ShowCursor(FALSE): one step of the system's display
    // counter, so calls must pair up.
    void (*showCursor)(bool show) = nullptr;
    // The cursor's screen position.
    bool (*cursorPosition)(int& x, int& y) = nullptr;
    // The centre of the window's client area in screen coordinates; the
    // window is the main window's native handle (the engine state's
    // window.rendererWindow), null while there is none.
    bool (*clientCentre)(void* window, int& x, int& y) = nullptr;
    void (*setCursorPosition)(int x, int y) = nullptr;
    // The main window's title (SetWindowTextA): the processor renderer's line
    // of figures, and the program's own title again when the view is left.
    void (*setWindowTitle)(const char* text) = nullptr;
};

extern DungeonPlatform dungeonPlatform;

}  // namespace tavrin
