#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "script/qsx_runtime.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using test::QsxScriptBuilder;
using test::makeTestRuntime;

bool logHasLineEndingWith(const std::string& suffix) {
    for (const std::string& line : logSnapshot()) {
        if (line.ends_with(suffix)) return true;
    }
    return false;
}

TEST(QsxExecutionLoop, SingleInputLoopStopsAtAddressZero) {
    QsxRuntime runtime = makeTestRuntime(std::vector<std::uint8_t>{0x0B});
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_EQ(runtime.activeLoop(), 0);  // reads as no active loop
    EXPECT_EQ(runtime.variables()[0x103], 1);
}

TEST(QsxExecutionLoop, EndlessJumpHitsTheStepLimit) {
    QsxScriptBuilder b;
    b.jmp(0);
    QsxRuntime runtime = makeTestRuntime(b);
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "QSX execution did not reach an input loop");
    EXPECT_EQ(runtime.variables()[0x103], 160);  // 100000 modulo 256
}

TEST(QsxExecutionLoop, StepLimitCountsCallsAndJumpsAlike) {
    // CALL 4; ...; (4:) JMP 7; (7:) RET 0; then the loop at 3.
    QsxScriptBuilder b;
    b.call(4).inputLoop().jmp(7).ret(0);
    QsxRuntime runtime = makeTestRuntime(b);
    QsxRuntimeTestAccess::setStepLimit(runtime, 3);
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "QSX execution did not reach an input loop");
    QsxRuntimeTestAccess::setStepLimit(runtime, 4);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    EXPECT_EQ(runtime.activeLoop(), 3);
}

TEST(QsxExecutionLoop, TruncatedInstruction) {
    // MOV with a 16-bit V needs five bytes; only four are left.
    const std::vector<std::uint8_t> script = {0x00, 0x24, 0x01, 0x00, 0x02};
    QsxRuntime runtime = makeTestRuntime(script);
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Truncated QSX instruction at 0x0001");
}

TEST(QsxExecutionLoop, RunningOffTheEnd) {
    QsxRuntime runtime = makeTestRuntime(std::vector<std::uint8_t>{0x00, 0x00});
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "QSX execution did not reach an input loop");
    EXPECT_EQ(runtime.variables()[0x103], 2);
}

TEST(QsxExecutionLoop, StartBeyondTheEndFailsWithoutATrace) {
    QsxRuntime runtime = makeTestRuntime(std::vector<std::uint8_t>{0x0B}, "BEYOND.QSX");
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 5);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "QSX execution did not reach an input loop");
    EXPECT_EQ(runtime.variables()[0x103], 0);
    for (const std::string& line : logSnapshot()) EXPECT_EQ(line.find("BEYOND.QSX+"), std::string::npos);
}

TEST(QsxExecutionLoop, TraceLineOfTheFirstInstruction) {
    QsxScriptBuilder b;
    b.videoRef(0x3412).inputLoop();
    QsxRuntime runtime = makeTestRuntime(b, "TRACE.QSX");
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    EXPECT_TRUE(logHasLineEndingWith("[     QSX] TRACE.QSX+0x0000 step=0 raw=0x09 op=0x09 next=0x0003 depth=0 "
                                     "loop=0x0000 video-flags=0x0000 bytes=[09 12 34]"));
    EXPECT_TRUE(logHasLineEndingWith("TRACE.QSX+0x0003 step=1 raw=0x0B op=0x0B next=0x0004 depth=0 loop=0x0000 "
                                     "video-flags=0x0000 bytes=[0B]"));
    EXPECT_TRUE(logHasLineEndingWith("entered input loop at TRACE.QSX+0x0003"));
}

TEST(QsxExecutionLoop, WorkBeforeAFailureStays) {
    QsxScriptBuilder b;
    b.opVar(0x1F, 9).videoRef(0x0001).opVar(0x3E, 9).byte(0);  // INC 9; VIDEOREF; MOD 9 by 0
    QsxRuntime runtime = makeTestRuntime(b);
    runtime.variables()[9] = 4;
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "MOD divisor is zero at 0x0005");
    EXPECT_EQ(runtime.variables()[9], 5);
    EXPECT_EQ(runtime.pendingVideos().size(), 1u);
}

TEST(QsxExecutionLoop, FailedRunKeepsTheEarlierActiveLoop) {
    QsxScriptBuilder b;
    b.inputLoop().jmp(1);  // 0: loop; 1: endless jump
    QsxRuntime runtime = makeTestRuntime(b);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    QsxRuntimeTestAccess::setStepLimit(runtime, 10);
    ASSERT_FALSE(QsxRuntimeTestAccess::run(runtime, 1).ok());
    EXPECT_EQ(runtime.activeLoop(), 0);
}

struct MessageBoxCapture {
    std::vector<std::pair<std::string, std::string>> shown;
    MessageBoxCapture() {
        setQsxMessageBox([this](const std::string& text, const std::string& caption) {
            shown.emplace_back(text, caption);
        });
    }
    ~MessageBoxCapture() { setQsxMessageBox({}); }
};

TEST(QsxExecutionLoop, UnimplementedOpcodeShowsAMessageBox) {
    MessageBoxCapture capture;
    QsxScriptBuilder b;
    b.op(0x00).raw({0x8C, 'a', 0x10, 0x00});  // KEYACTION with the width bit, met in straight-line code
    QsxRuntime runtime = makeTestRuntime(b, "ROOM.QSX");
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    const std::string text = "QSX opcode 0x0C (raw 0x8C) is not implemented at ROOM.QSX+0x0001";
    EXPECT_EQ(result.error(), text);
    ASSERT_EQ(capture.shown.size(), 1u);
    EXPECT_EQ(capture.shown[0].first, text);
    EXPECT_EQ(capture.shown[0].second, "Unimplemented QSX opcode");
}

TEST(QsxExecutionLoop, EveryOpcodeThatIsNotExecutedFails) {
    MessageBoxCapture capture;
    std::vector<int> opcodes = {0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x30, 0x3B, 0x40};
    for (int op = 0x4E; op <= 0x7F; ++op) opcodes.push_back(op);
    for (int op : opcodes) {
        // Enough operand bytes for every form; strings and lists end at once.
        std::vector<std::uint8_t> script(16, 0x80);
        script[0] = static_cast<std::uint8_t>(op);
        script.push_back(0);
        QsxRuntime runtime = makeTestRuntime(script, "X.QSX");
        Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
        ASSERT_FALSE(result.ok()) << op;
        EXPECT_EQ(result.error(),
                  fmt::format("QSX opcode 0x{:02X} (raw 0x{:02X}) is not implemented at X.QSX+0x0000", op, op));
    }
    EXPECT_EQ(capture.shown.size(), opcodes.size());
}

TEST(QsxExecutionLoop, WithoutAMessageBoxTheRunStillFails) {
    setQsxMessageBox({});
    QsxRuntime runtime = makeTestRuntime(std::vector<std::uint8_t>{0x5A});
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "QSX opcode 0x5A (raw 0x5A) is not implemented at SCRIPT.QSX+0x0000");
}

}  // namespace
}  // namespace tavrin
