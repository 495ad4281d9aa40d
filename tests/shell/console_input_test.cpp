#include "shell/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "shell/console_state.h"

namespace tavrin {
namespace {

std::vector<std::string> executed;
std::vector<bool> shown;
void recordExecute(const std::string& line) { executed.push_back(line); }
void recordShow(bool visible) { shown.push_back(visible); }

constexpr std::uint64_t pageUp = 0x21, pageDown = 0x22, endKey = 0x23, homeKey = 0x24, up = 0x26, down = 0x28;

struct ConsoleInput : ::testing::Test {
    void SetUp() override {
        reset();
        setConsoleExecuteHook(recordExecute);
        setConsoleShowHook(recordShow);
    }
    void TearDown() override {
        reset();
        setConsoleExecuteHook(nullptr);
        setConsoleShowHook(nullptr);
    }
    static void reset() {
        ConsoleState& s = consoleState();
        s.history.clear();
        s.inputLine.clear();
        s.historyIndex = 0;
        s.scrollOffset = 0;
        s.open = false;
        s.visible = false;
        s.caretOn = true;
        s.busy = false;
        executed.clear();
        shown.clear();
        clearLog();
    }
    static void type(std::u16string_view text) {
        for (char16_t c : text) consoleChar(c);
    }
};

TEST_F(ConsoleInput, ToggleOpensShowsAndLogsThenCloses) {
    consoleState().scrollOffset = 9;
    consoleState().caretOn = false;
    toggleConsole();
    EXPECT_TRUE(isConsoleOpen());
    EXPECT_TRUE(consoleState().visible);
    EXPECT_EQ(consoleState().scrollOffset, 0u);
    EXPECT_TRUE(consoleState().caretOn);
    toggleConsole();
    EXPECT_FALSE(isConsoleOpen());
    EXPECT_FALSE(consoleState().visible);
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    const auto log = logSnapshot();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("[   INPUT] console opened"), std::string::npos);
    EXPECT_NE(log[1].find("[   INPUT] console closed"), std::string::npos);
}

TEST_F(ConsoleInput, ClosedConsoleTakesNothing) {
    EXPECT_FALSE(consoleKeyDown(pageUp));
    EXPECT_FALSE(consoleChar('a'));
    EXPECT_FALSE(consoleMouseWheel(120));
    EXPECT_EQ(consoleState().scrollOffset, 0u);
    EXPECT_TRUE(consoleState().inputLine.empty());
}

TEST_F(ConsoleInput, ScrollKeysAndWheel) {
    toggleConsole();
    struct Case {
        unsigned start;
        std::uint64_t key;  // 0: wheel
        int wheel;
        unsigned expected;
    };
    const Case cases[] = {
        {0, pageUp, 0, 10},   {7, pageDown, 0, 0}, {25, pageDown, 0, 15}, {12, endKey, 0, 0},
        {0, 0, 120, 3},       {0, 0, 1, 3},        {2, 0, -120, 0},       {2, 0, 0, 0},
        {10, 0, -1, 7},
    };
    for (const Case& c : cases) {
        consoleState().scrollOffset = c.start;
        if (c.key != 0) {
            EXPECT_TRUE(consoleKeyDown(c.key));
        } else {
            EXPECT_TRUE(consoleMouseWheel(c.wheel));
        }
        EXPECT_EQ(consoleState().scrollOffset, c.expected) << "from " << c.start << " key " << c.key << " wheel "
                                                           << c.wheel;
    }
    // Page Up at the largest offset stays there instead of wrapping to the newest lines.
    consoleKeyDown(homeKey);
    const unsigned oldest = consoleState().scrollOffset;
    consoleKeyDown(pageUp);
    consoleMouseWheel(120);
    EXPECT_EQ(consoleState().scrollOffset, oldest);
}

// Home reaches the oldest line even when the wrapped log holds more display
// lines than the log keeps lines.
TEST_F(ConsoleInput, HomeThenPaintThenPageDownShowsTheSecondOldestPage) {
    toggleConsole();
    consoleKeyDown(homeKey);
    unsigned offset = consoleState().scrollOffset;
    const std::size_t displayLines = 120000;
    ConsoleVisibleRange range = consoleVisibleRange(displayLines, 30, offset);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.end, 30u);
    consoleState().scrollOffset = offset;
    consoleKeyDown(pageDown);
    offset = consoleState().scrollOffset;
    range = consoleVisibleRange(displayLines, 30, offset);
    EXPECT_EQ(range.first, 10u);
    EXPECT_EQ(range.end, 40u);
}

TEST_F(ConsoleInput, VisibleRangeClampsTheOffset) {
    struct Case {
        std::size_t lines;
        int rows;
        unsigned offset;
        unsigned clamped;
        std::size_t first, end;
    };
    const Case cases[] = {
        {100, 20, 0, 0, 80, 100}, {100, 20, 5, 5, 75, 95},  {100, 20, 500, 80, 0, 20},
        {10, 20, 3, 0, 0, 10},    {0, 20, 0, 0, 0, 0},      {50, 0, 4, 4, 46, 46},
    };
    for (const Case& c : cases) {
        unsigned offset = c.offset;
        const ConsoleVisibleRange range = consoleVisibleRange(c.lines, c.rows, offset);
        EXPECT_EQ(offset, c.clamped) << c.lines << " lines, offset " << c.offset;
        EXPECT_EQ(range.first, c.first) << c.lines << " lines, offset " << c.offset;
        EXPECT_EQ(range.end, c.end) << c.lines << " lines, offset " << c.offset;
    }
}

TEST_F(ConsoleInput, HistoryWalksBackWrapsAndForwardClears) {
    toggleConsole();
    for (const char16_t* line : {u"a", u"b", u"c"}) {
        type(line);
        consoleChar(13);
    }
    EXPECT_EQ(consoleState().historyIndex, 3u);
    std::vector<std::u16string> seen;
    for (int i = 0; i < 4; ++i) {
        consoleKeyDown(up);
        seen.push_back(consoleState().inputLine);
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"c", u"b", u"a", u"c"}));
    consoleKeyDown(down);
    EXPECT_EQ(consoleState().inputLine, u"");
    consoleKeyDown(up);
    consoleKeyDown(up);
    EXPECT_EQ(consoleState().inputLine, u"b");
    consoleKeyDown(down);
    EXPECT_EQ(consoleState().inputLine, u"c");
}

TEST_F(ConsoleInput, UpOnAnEmptyHistoryKeepsTheInput) {
    toggleConsole();
    type(u"xy");
    EXPECT_TRUE(consoleKeyDown(up));
    EXPECT_EQ(consoleState().inputLine, u"xy");
    EXPECT_EQ(consoleState().historyIndex, 0u);
}

TEST_F(ConsoleInput, EnterOnBlanksRunsTheLineButKeepsTheHistory) {
    toggleConsole();
    type(u"a");
    consoleChar(13);
    consoleState().scrollOffset = 8;
    type(u" \t ");
    consoleChar(13);
    EXPECT_EQ(consoleState().history, (std::vector<std::string>{"a"}));
    EXPECT_EQ(consoleState().historyIndex, 1u);
    EXPECT_EQ(consoleState().scrollOffset, 0u);
    // The tab is a control character and never enters the line.
    EXPECT_EQ(executed, (std::vector<std::string>{"a", "  "}));
    EXPECT_TRUE(consoleState().inputLine.empty());
}

TEST_F(ConsoleInput, EnteredLineKeepsItsSpacesAndUtf8) {
    toggleConsole();
    type(u"  list fh \u00e9");
    consoleChar(13);
    EXPECT_EQ(consoleState().history, (std::vector<std::string>{"  list fh \xc3\xa9"}));
    EXPECT_EQ(executed, (std::vector<std::string>{"  list fh \xc3\xa9"}));
}

TEST_F(ConsoleInput, CharactersTildeBusyBackspaceAndControls) {
    toggleConsole();
    consoleState().scrollOffset = 4;
    EXPECT_TRUE(consoleChar('x'));
    EXPECT_EQ(consoleState().scrollOffset, 0u);
    EXPECT_TRUE(consoleChar('~'));
    EXPECT_TRUE(consoleChar('`'));
    EXPECT_TRUE(consoleChar(1));
    EXPECT_TRUE(consoleChar(127));
    EXPECT_TRUE(consoleChar(0x263A));
    EXPECT_EQ(consoleState().inputLine, u"x\u263A");
    EXPECT_TRUE(consoleChar(8));
    EXPECT_TRUE(consoleChar(8));
    EXPECT_TRUE(consoleChar(8));
    EXPECT_TRUE(consoleState().inputLine.empty());
    consoleState().busy = true;
    EXPECT_TRUE(consoleChar('q'));
    EXPECT_TRUE(consoleChar(13));
    EXPECT_TRUE(consoleState().inputLine.empty());
    EXPECT_TRUE(executed.empty());
}

TEST_F(ConsoleInput, WrapCutsAtExactlyTheColumnCount) {
    const std::vector<std::string> lines = {"abcd", "abcde", "", "abcdefghi", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"};
    const std::vector<std::u16string> wrapped = wrapConsoleLines(lines, 4);
    EXPECT_EQ(wrapped, (std::vector<std::u16string>{u"abcd", u"abcd", u"e", u"", u"abcd", u"efgh", u"i",
                                                    u"\u00e9\u00e9\u00e9\u00e9", u"\u00e9"}));
    EXPECT_EQ(wrapConsoleLines({"abc"}, 0), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    // Bytes that are not UTF-8 show one unit each instead of vanishing.
    EXPECT_EQ(wrapConsoleLines({"a\xff\xc3"}, 10), (std::vector<std::u16string>{u"a\u00ff\u00c3"}));
}

TEST_F(ConsoleInput, LayoutRowsColumnsAndCaret) {
    struct Case {
        int width, height, charWidth, lineHeight;
        int columns, rows, promptY;
    };
    const Case cases[] = {
        {640, 320, 8, 16, 78, 18, 296}, {16, 16, 8, 16, 1, 0, -8},  {100, 40, 0, 0, 84, 23, 31},
        {17, 60, 8, 15, 1, 1, 37},
    };
    for (const Case& c : cases) {
        const ConsoleLayout layout = consoleLayout(c.width, c.height, c.charWidth, c.lineHeight);
        EXPECT_EQ(layout.columns, c.columns) << c.width << "x" << c.height;
        EXPECT_EQ(layout.rows, c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(layout.promptY, c.promptY) << c.width << "x" << c.height;
    }
    EXPECT_EQ(consoleCaretX(4, 8, 640), 8 + 32);
    EXPECT_EQ(consoleCaretX(500, 8, 640), 640 - 8 - 8);
}

}  // namespace
}  // namespace tavrin
