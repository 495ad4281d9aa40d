#pragma once
// The console's keyboard, character and wheel handling, its open and close,
// and the text layout its overlay paints. Everything here runs on the UI
// thread; the overlay window is reached through the hook it registers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/console_state.h"

namespace tavrin {

inline constexpr unsigned consolePageLines = 10;
inline constexpr unsigned consoleWheelLines = 3;
inline constexpr int consoleMargin = 8;

// The commands run for each entered line (the command table by default).
using ConsoleExecuteHook = void (*)(const std::string& line);
void setConsoleExecuteHook(ConsoleExecuteHook hook);

void toggleConsole();
bool isConsoleOpen();
// WM_KEYDOWN (other than the console key) while the console may be open.
bool consoleKeyDown(std::uint64_t virtualKey);
// WM_CHAR; false lets the game have the character.
bool consoleChar(std::uint32_t unit);
bool consoleMouseWheel(int delta);

// The log's lines cut into display lines of exactly `columns` code units
// (the last piece shorter); an empty line is one empty display line.
std::vector<std::u16string> wrapConsoleLines(const std::vector<std::string>& lines, int columns);

// What one paint shows for a client size and a font.
struct ConsoleLayout {
    int columns = 1;
    int rows = 0;  // log rows above the prompt
    int promptY = 0;
};
ConsoleLayout consoleLayout(int width, int height, int charWidth, int lineHeight);

// The stored scroll offset clamped for this many display lines, and the
// range [first, end) of display lines drawn.
struct ConsoleVisibleRange {
    std::size_t first = 0;
    std::size_t end = 0;
};
ConsoleVisibleRange consoleVisibleRange(std::size_t displayLines, int rows, unsigned& scrollOffset);

// The caret's left edge: after the prompt, kept inside the right margin.
int consoleCaretX(std::size_t promptUnits, int charWidth, int width);

}  // namespace tavrin
