#include "shell/console_state.h"

#include <gtest/gtest.h>

#include "core/log.h"

namespace tavrin {
namespace {

int posts = 0;
void countPost() { ++posts; }

struct ConsoleRepaint : ::testing::Test {
    void SetUp() override {
        posts = 0;
        consoleState().repaintPending = false;
        consoleState().postRepaint = countPost;
    }
    void TearDown() override {
        consoleState().postRepaint = nullptr;
        consoleState().visible = false;
        consoleState().repaintPending = false;
    }
};

// The console hears the log through the listener it registered at start-up.
TEST_F(ConsoleRepaint, ABurstOfLogLinesPostsOneRepaintWhileTheOverlayIsVisible) {
    consoleState().visible = true;
    appendLog("ENGINE", "one");
    appendLog("ENGINE", "two\nthree");
    logFormatted("AUDIO", "{}", 4);
    EXPECT_EQ(posts, 1);
    // The overlay painted: the next line asks again.
    consoleState().repaintPending = false;
    appendLog("ENGINE", "five");
    EXPECT_EQ(posts, 2);
}

TEST_F(ConsoleRepaint, NothingIsPostedWhileTheOverlayIsHiddenOrHasNoWindow) {
    consoleState().visible = false;
    appendLog("ENGINE", "hidden");
    EXPECT_EQ(posts, 0);
    consoleState().visible = true;
    consoleState().postRepaint = nullptr;
    appendLog("ENGINE", "no window");
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(consoleState().repaintPending);
}

}  // namespace
}  // namespace tavrin
