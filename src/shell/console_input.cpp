#include "shell/console_input.h"

#include <algorithm>
#include <limits>

#include "core/log.h"
#include "shell/console_commands.h"
#include "shell/console_state.h"
#include "shell/console_text.h"

namespace tavrin {
namespace {

constexpr std::uint64_t keyPageUp = 0x21;
constexpr std::uint64_t keyPageDown = 0x22;
constexpr std::uint64_t keyEnd = 0x23;
constexpr std::uint64_t keyHome = 0x24;
constexpr std::uint64_t keyUp = 0x26;
constexpr std::uint64_t keyDown = 0x28;

// Home shows the oldest line however many display lines the log wraps into:
// the largest offset there is, clamped by the next paint.
constexpr unsigned oldestOffset = std::numeric_limits<unsigned>::max();

ConsoleExecuteHook executeHook = nullptr;

unsigned scrolledBack(unsigned offset, unsigned lines) {
    return offset > oldestOffset - lines ? oldestOffset : offset + lines;
}

unsigned scrolledForward(unsigned offset, unsigned lines) { return offset > lines ? offset - lines : 0; }

}  // namespace

void setConsoleExecuteHook(ConsoleExecuteHook hook) { executeHook = hook; }

void toggleConsole() {
    ConsoleState& state = consoleState();
    state.open = !state.open;
    state.scrollOffset = 0;
    state.caretOn = true;
    showConsole(state.open);
    appendLog("INPUT", state.open ? "console opened" : "console closed");
}

bool isConsoleOpen() { return consoleState().open; }

bool consoleKeyDown(std::uint64_t virtualKey) {
    ConsoleState& state = consoleState();
    if (!state.open) return false;
    switch (virtualKey) {
        case keyPageUp:
            state.scrollOffset = scrolledBack(state.scrollOffset, consolePageLines);
            break;
        case keyPageDown:
            state.scrollOffset = scrolledForward(state.scrollOffset, consolePageLines);
            break;
        case keyHome:
            state.scrollOffset = oldestOffset;
            break;
        case keyEnd:
            state.scrollOffset = 0;
            break;
        case keyUp: {
            if (state.history.empty()) return true;
            const unsigned size = static_cast<unsigned>(state.history.size());
            if (state.historyIndex == 0) state.historyIndex = size;
            if (state.historyIndex > 0) --state.historyIndex;
            state.inputLine = consoleWiden(state.history[state.historyIndex]);
            break;
        }
        case keyDown: {
            const unsigned size = static_cast<unsigned>(state.history.size());
            if (state.historyIndex < size) ++state.historyIndex;
            state.inputLine = state.historyIndex < size ? consoleWiden(state.history[state.historyIndex]) : u"";
            break;
        }
        default:
            return true;
    }
    requestConsoleRepaint();
    return true;
}

bool consoleChar(std::uint32_t unit) {
    ConsoleState& state = consoleState();
    if (!state.open) return false;
    if (unit == '`' || unit == '~') return true;
    if (state.busy) return true;
    if (unit == 13) {
        const std::string line = consoleNarrow(state.inputLine);
        state.inputLine.clear();
        if (!trimWhitespace(line).empty()) {
            state.history.push_back(line);
            state.historyIndex = static_cast<unsigned>(state.history.size());
        }
        state.scrollOffset = 0;
        if (executeHook != nullptr) {
            executeHook(line);
        } else {
            executeConsoleCommand(line);
        }
        requestConsoleRepaint();
        return true;
    }
    if (unit == 8) {
        if (!state.inputLine.empty()) state.inputLine.pop_back();
        requestConsoleRepaint();
        return true;
    }
    if (unit > 31 && unit != 127 && unit <= 0xFFFF) {
        state.inputLine.push_back(static_cast<char16_t>(unit));
        state.scrollOffset = 0;
        requestConsoleRepaint();
    }
    return true;
}

bool consoleMouseWheel(int delta) {
    ConsoleState& state = consoleState();
    if (!state.open) return false;
    if (delta > 0) {
        state.scrollOffset = scrolledBack(state.scrollOffset, consoleWheelLines);
    } else {
        state.scrollOffset = scrolledForward(state.scrollOffset, consoleWheelLines);
    }
    requestConsoleRepaint();
    return true;
}

std::vector<std::u16string> wrapConsoleLines(const std::vector<std::string>& lines, int columns) {
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<std::u16string> display;
    for (const std::string& line : lines) {
        const std::u16string wide = consoleWiden(line);
        if (wide.empty()) {
            display.emplace_back();
            continue;
        }
        for (std::size_t at = 0; at < wide.size(); at += width) display.push_back(wide.substr(at, width));
    }
    return display;
}

ConsoleLayout consoleLayout(int width, int height, int charWidth, int lineHeight) {
    charWidth = std::max(charWidth, 1);
    lineHeight = std::max(lineHeight, 1);
    ConsoleLayout layout;
    layout.columns = std::max((width - 2 * consoleMargin) / charWidth, 1);
    layout.rows = std::max((height - 2 * consoleMargin) / lineHeight - 1, 0);
    layout.promptY = height - lineHeight - consoleMargin;
    return layout;
}

ConsoleVisibleRange consoleVisibleRange(std::size_t displayLines, int rows, unsigned& scrollOffset) {
    const std::size_t shown = static_cast<std::size_t>(std::max(rows, 0));
    const std::size_t maxOffset = displayLines > shown ? displayLines - shown : 0;
    if (scrollOffset > maxOffset) scrollOffset = static_cast<unsigned>(maxOffset);
    ConsoleVisibleRange range;
    range.end = displayLines - scrollOffset;
    range.first = range.end > shown ? range.end - shown : 0;
    return range;
}

int consoleCaretX(std::size_t promptUnits, int charWidth, int width) {
    const long long after = consoleMargin + static_cast<long long>(promptUnits) * charWidth;
    const long long limit = static_cast<long long>(width) - charWidth - consoleMargin;
    return static_cast<int>(std::min(after, limit));
}

}  // namespace tavrin
