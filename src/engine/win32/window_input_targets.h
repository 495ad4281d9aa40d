#pragma once
// Where the main window's input goes in this build: the debug console through
// the shell's window operations, the script's input loops and the game menu
// through the game input handlers. The router hands the dungeon view its
// events through the module registered in the engine state.

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/input_routing.h"

namespace tavrin {

class WindowInputTargets final : public InputTargets {
public:
    explicit WindowInputTargets(EngineState& state) : state_(state) {}

    bool consoleOpen() override;
    void toggleConsole() override;
    void consoleKeyDown(std::uint64_t key) override;
    bool consoleChar(std::uint32_t unit) override;
    bool consoleMouseWheel(int delta) override;
    bool handleEscape() override;
    bool scriptInputActive() override;
    void handleKeyChar(std::uint32_t character) override;
    void handleLeftClick(int x, int y) override;
    void updateHoverCursor(int x, int y) override;

private:
    EngineState& state_;
};

}  // namespace tavrin
