#pragma once
// Who gets each key, character and pointer event of the main window: the
// debug console while it is open, the script's active input loop, or the
// dungeon view. The decisions live here; the window procedure hands over the
// message's values, the console and the script are reached through
// InputTargets and the dungeon through its module as one event.

#include <cstdint>

#include "engine/dungeon_module.h"
#include "engine/engine_state.h"

namespace tavrin {

inline constexpr std::uint64_t consoleVirtualKey = 0xC0;  // VK_OEM_3: grave accent and tilde
inline constexpr std::uint64_t escapeVirtualKey = 0x1B;
inline constexpr std::uint64_t spaceVirtualKey = 0x20;

// What the window's input can reach besides the dungeon. The window layer
// implements it over the subsystems of the build.
class InputTargets {
public:
    virtual ~InputTargets() = default;

    virtual bool consoleOpen() = 0;
    virtual void toggleConsole() = 0;
    virtual void consoleKeyDown(std::uint64_t virtualKey) = 0;
    virtual bool consoleChar(std::uint32_t character) = 0;
    virtual bool consoleMouseWheel(int delta) = 0;

    // True when the game menu logic acted on Escape.
    virtual bool handleEscape() = 0;
    virtual bool scriptInputActive() = 0;
    virtual void handleKeyChar(std::uint32_t character) = 0;
    virtual void handleLeftClick(int x, int y) = 0;
    virtual void updateHoverCursor(int x, int y) = 0;
};

// The routing rules. The dungeon view's flags, the map overlay's zoom, the
// view animation and the redraw request are read from and written to the
// engine state; the dungeon's events go to the module registered there.
class InputRouter {
public:
    InputRouter(EngineState& state, InputTargets& targets) : state_(state), targets_(targets) {}

    // WM_KEYDOWN; autoRepeat is bit 30 of lParam.
    void keyDown(std::uint64_t virtualKey, bool autoRepeat);
    // WM_KEYUP.
    void keyUp(std::uint64_t virtualKey);
    // WM_KILLFOCUS: no key-up will follow for the keys held now.
    void focusLost();
    // WM_CHAR.
    void character(std::uint32_t character);
    // WM_MOUSEMOVE; rawMouse says raw mouse input is registered.
    void mouseMove(int x, int y, bool rawMouse);
    // WM_LBUTTONDOWN.
    void leftButtonDown(int x, int y);
    // WM_MOUSEWHEEL; false when the default procedure should handle it.
    bool mouseWheel(int delta);
    // WM_INPUT with a mouse record; false when the default procedure should
    // handle the message (outside the dungeon view or without raw input).
    bool rawMouseMotion(int dx, int dy, bool rawMouse);
    // Whether WM_INPUT is for the dungeon view at all (read the record only then).
    bool wantsRawMouse(bool rawMouse) const;

    bool consoleKeyHeld() const { return consoleKeyFlag_; }

private:
    EngineState& state_;
    InputTargets& targets_;
    bool consoleKeyFlag_ = false;

    void toDungeon(const DungeonInput& event);
};

}  // namespace tavrin
