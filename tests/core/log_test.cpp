#include <gtest/gtest.h>

#include <regex>

#include "core/log.h"

namespace tavrin {
namespace {

struct LogTest : ::testing::Test {
    void SetUp() override { clearLog(); }
    void TearDown() override { setLogListener(nullptr); }
};

TEST(LogPrefix, FormatsSecondsAndRightAlignedTag) {
    EXPECT_EQ(logPrefix(12.3456, "VDX"), "[000012.346] [     VDX] ");
    EXPECT_EQ(logPrefix(0.0, "RESOURCE"), "[000000.000] [RESOURCE] ");
    // A longer tag is not cut.
    EXPECT_EQ(logPrefix(1.5, "TOOLONGTAG"), "[000001.500] [TOOLONGTAG] ");
}

TEST_F(LogTest, SplitsTextAtLineFeeds) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n", {"one", ""}},
        {"", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"cr\r\nkept", {"cr\r", "kept"}},
    };
    for (const Case& c : cases) {
        SetUp();
        appendLog("QSX", c.text);
        const auto lines = logSnapshot();
        ASSERT_EQ(lines.size(), c.pieces.size()) << c.text;
        const std::string prefix = lines.front().substr(0, 24);
        EXPECT_TRUE(std::regex_match(prefix, std::regex(R"(\[\d{6}\.\d{3}\] \[     QSX\] )"))) << prefix;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i], prefix + c.pieces[i]) << c.text;
        }
    }
}

TEST_F(LogTest, KeepsNewestLinesAtCap) {
    for (std::size_t i = 0; i <= maxLogLines; ++i) appendLog("ENGINE", std::to_string(i));
    const auto lines = logSnapshot();
    ASSERT_EQ(lines.size(), maxLogLines);
    EXPECT_TRUE(lines.front().ends_with("] 1"));
    EXPECT_TRUE(lines.back().ends_with("] " + std::to_string(maxLogLines)));
}

TEST_F(LogTest, FormatsMessages) {
    logFormatted("AUDIO", "PCM play ignored enabled={} bytes={}", false, 42u);
    const auto lines = logSnapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[   AUDIO] PCM play ignored enabled=false bytes=42"));
}

int listenerCalls = 0;
void countCall() { ++listenerCalls; }

TEST_F(LogTest, ListenerHearsEachAppendOnceAfterItsLines) {
    listenerCalls = 0;
    setLogListener(countCall);
    appendLog("QSX", "one");
    appendLog("QSX", "two\nthree\nfour");
    EXPECT_EQ(listenerCalls, 2);
    logFormatted("VDX", "{} {}", 1, 2);
    EXPECT_EQ(listenerCalls, 3);
    EXPECT_EQ(logSnapshot().size(), 5u);

    setLogListener(nullptr);
    appendLog("QSX", "unheard");
    EXPECT_EQ(listenerCalls, 3);
}

TEST_F(LogTest, ClearDropsEveryLineAndTheLogGoesOn) {
    appendLog("ENGINE", "a\nb");
    ASSERT_EQ(logSnapshot().size(), 2u);
    clearLog();
    EXPECT_TRUE(logSnapshot().empty());
    appendLog("ENGINE", "c");
    const auto lines = logSnapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[  ENGINE] c"));
}

}  // namespace
}  // namespace tavrin
