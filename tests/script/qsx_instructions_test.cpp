#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using test::QsxScriptBuilder;
using test::makeTestRuntime;
using VarList = std::vector<std::pair<std::size_t, std::uint8_t>>;

// One small script run from address 0. With `error` empty the run must stop
// at an input loop (or at ENDSCRIPT when `ended`).
struct Case {
    std::string name;
    std::function<void(QsxScriptBuilder&)> write;
    VarList before = {};
    std::string error = {};
    VarList after = {};
    std::optional<std::vector<QsxCommand>> commands = std::nullopt;
    std::optional<std::uint16_t> loop = std::nullopt;
    bool ended = false;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QsxScriptBuilder b;
        c.write(b);
        QsxRuntime runtime = makeTestRuntime(b);
        for (const auto& [index, value] : c.before) runtime.variables()[index] = value;
        Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(*result, !c.ended);
            EXPECT_EQ(runtime.ended(), c.ended);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.error);
        }
        for (const auto& [index, value] : c.after) {
            EXPECT_EQ(runtime.variables()[index], value) << "variable " << index;
        }
        if (c.commands) {
            EXPECT_EQ(runtime.pendingCommands(), *c.commands);
        }
        if (c.loop) {
            EXPECT_EQ(runtime.activeLoop(), *c.loop);
        }
    }
}

// Opcodes.
constexpr std::uint8_t MOV = 0x24, ADD = 0x25, SUB = 0x41, SWAP = 0x1D, INC = 0x1F, DEC = 0x20, MOD = 0x3E;

TEST(QsxInstructions, Variables) {
    runCases({
        {"MOV copies a variable, A is an index", [](auto& b) { b.varVar(MOV, 5, 300).inputLoop(); },
         {{300, 7}}, "", {{5, 7}, {300, 7}}},
        {"ADD wraps", [](auto& b) { b.varVar(ADD, 5, 6).inputLoop(); }, {{5, 200}, {6, 100}}, "", {{5, 44}}},
        {"SUB wraps", [](auto& b) { b.varVar(SUB, 5, 6).inputLoop(); }, {{5, 5}, {6, 7}}, "", {{5, 254}}},
        {"SWAP with a wide V", [](auto& b) { b.varVar(SWAP, 0x400, 6, true).inputLoop(); },
         {{0x400, 1}, {6, 2}}, "", {{0x400, 2}, {6, 1}}},
        {"INC wraps", [](auto& b) { b.opVar(INC, 8).inputLoop(); }, {{8, 255}}, "", {{8, 0}}},
        {"DEC of 0", [](auto& b) { b.opVar(DEC, 8).inputLoop(); }, {{8, 0}}, "", {{8, 255}}},
        {"DEC of the last variable", [](auto& b) { b.opVar(DEC, 0x522).inputLoop(); }, {}, "", {{0x522, 255}}},
        {"MOD", [](auto& b) { b.opVar(MOD, 8).byte(7).inputLoop(); }, {{8, 200}}, "", {{8, 4}}},
        {"MOD by zero", [](auto& b) { b.opVar(MOD, 8).byte(0).inputLoop(); }, {{8, 200}},
         "MOD divisor is zero at 0x0000", {{8, 200}}},
        {"V out of range", [](auto& b) { b.varVar(MOV, 0x523, 1).inputLoop(); }, {},
         "QSX variable 0x0523 is out of range at 0x0000"},
        {"A out of range", [](auto& b) { b.varVar(MOV, 1, 0xFFFF).inputLoop(); }, {{1, 9}},
         "QSX variable 0xFFFF is out of range at 0x0000", {{1, 9}}},
        {"V's error comes first", [](auto& b) { b.varVar(ADD, 0x600, 0x700).inputLoop(); }, {},
         "QSX variable 0x0600 is out of range at 0x0000"},
        {"INC out of range after a NOP", [](auto& b) { b.op(0x00).opVar(INC, 0x9999).inputLoop(); }, {},
         "QSX variable 0x9999 is out of range at 0x0001"},
        {"RESETVARS clears 0 to 255 only", [](auto& b) { b.op(0x3D).inputLoop(); },
         {{0, 1}, {255, 2}, {256, 3}, {0x103, 4}, {0x522, 5}}, "", {{0, 0}, {255, 0}, {256, 3}, {0x522, 5}}},
    });
}

TEST(QsxInstructions, ValueLists) {
    runCases({
        {"LOADSTRING", [](auto& b) { b.loadString(10, "123").inputLoop(); }, {}, "",
         {{10, 1}, {11, 2}, {12, 3}, {13, 0}}},
        {"LOADSTRING with variables", [](auto& b) { b.opVar(0x16, 10).raw({'#', 'b', '|', '0', '2' | 0x80}).inputLoop(); },
         {{1, 77}, {27, 88}}, "", {{10, 77}, {11, 88}}},
        {"LOADSTRING without an end mark fails at once and keeps what it stored",
         [](auto& b) { b.opVar(0x16, 10).raw({'4', '5', '6'}); }, {}, "Invalid LOADSTRING operands at 0x0000",
         {{10, 4}, {11, 5}, {12, 6}}},
        {"LOADSTRING past the last variable", [](auto& b) { b.loadString(0x522, "12", true).inputLoop(); }, {},
         "Invalid LOADSTRING operands at 0x0000", {{0x522, 1}}},
        {"LOADSTRING with a bad letter", [](auto& b) { b.opVar(0x16, 10).raw({'1', '#', 'A' | 0x80}).inputLoop(); },
         {}, "Invalid LOADSTRING operands at 0x0000", {{10, 1}}},
        {"LOADSTRING_INDIRECT", [](auto& b) { b.opVar(0x33, 9).values("78").inputLoop(); }, {{9, 0x33}}, "",
         {{2, 7}, {3, 8}}},
        {"LOADSTRING_INDIRECT underflow", [](auto& b) { b.opVar(0x33, 9).values("78").inputLoop(); },
         {{9, 0x30}}, "LOADSTRING_INDIRECT destination underflow at 0x0000"},
        {"LOADSTRING_INDIRECT without an end mark", [](auto& b) { b.opVar(0x33, 9).raw({'7', '8'}); },
         {{9, 0x31}}, "Invalid LOADSTRING_INDIRECT operands at 0x0000", {{0, 7}, {1, 8}}},
        {"GRID_SWAP", [](auto& b) { b.op(0x39).raw({'0', '0', '9', '9' | 0x80}).inputLoop(); },
         {{25, 1}, {124, 2}}, "", {{25, 2}, {124, 1}}},
        {"GRID_SWAP from variables", [](auto& b) { b.op(0x39).raw({'#', 'a', '1', '0', '0'}).inputLoop(); },
         {{0, 2}, {46, 5}, {25, 6}}, "", {{46, 6}, {25, 5}}},
        {"GRID_SWAP with a bad letter", [](auto& b) { b.op(0x39).raw({'#', 'A', '1', '0', '0'}).inputLoop(); }, {},
         "Invalid GRID_SWAP operands at 0x0000"},
        {"GRID_SWAP out of range", [](auto& b) { b.op(0x39).raw({'#', 'a', '0', '0', '0'}).inputLoop(); },
         {{0, 200}}, "GRID_SWAP index out of range at 0x0000"},
        {"XOR_OBFUSCATE", [](auto& b) { b.opVar(0x1B, 20).raw({0x7F, 0xFF}).inputLoop(); },
         {{20, 0x00}, {21, 0xFF}, {22, 0x12}}, "", {{20, 0x4F}, {21, 0xB0}, {22, 0x12}}},
        {"XOR_OBFUSCATE without an end mark", [](auto& b) { b.opVar(0x1B, 20).raw({0x01}); }, {{20, 0x10}},
         "Invalid XOR_OBFUSCATE operands at 0x0000", {{20, 0x11}}},
        {"XOR_OBFUSCATE past the last variable", [](auto& b) { b.opVar(0x1B, 0x522).raw({0x01, 0x81}).inputLoop(); },
         {}, "Invalid XOR_OBFUSCATE operands at 0x0000", {{0x522, 0x01}}},
    });
}

TEST(QsxInstructions, ControlFlow) {
    runCases({
        {"JMP", [](auto& b) { b.jmp(4).op(0x2A).inputLoop(); }, {}, "", {}, std::vector<QsxCommand>{},
         std::uint16_t{4}},
        {"CALL and RET", [](auto& b) { b.call(4).inputLoop().ret(5); }, {}, "", {{0x102, 5}}, std::nullopt,
         std::uint16_t{3}},
        {"RET with an empty stack", [](auto& b) { b.ret(9).inputLoop(); }, {},
         "RET at 0x0000 has an empty QSX call stack", {{0x102, 9}}},
        {"ENDSCRIPT", [](auto& b) { b.op(0x00).end(); }, {}, "", {}, std::vector<QsxCommand>{}, std::nullopt, true},
        {"RETURNSCRIPT in the main script", [](auto& b) { b.op(0x00).opByte(0x43, 1).inputLoop(); }, {},
         "RETURNSCRIPT at 0x0001 has no parent script"},
        {"STRCMP_EQ_JMP taken", [](auto& b) { b.listJump(0x23, 10, "12", 7); b.end().inputLoop(); },
         {{10, 1}, {11, 2}}, "", {}, std::nullopt, std::uint16_t{7}},
        {"STRCMP_EQ_JMP not taken", [](auto& b) { b.listJump(0x23, 10, "12", 7); b.end().inputLoop(); },
         {{10, 1}, {11, 3}}, "", {}, std::nullopt, std::nullopt, true},
        {"STRCMP_NE_JMP taken", [](auto& b) { b.listJump(0x1A, 10, "12", 7); b.end().inputLoop(); },
         {{10, 1}, {11, 3}}, "", {}, std::nullopt, std::uint16_t{7}},
        {"STRCMP_NE_JMP with V beyond the variables jumps",
         [](auto& b) { b.listJump(0x1A, 0xFFFF, "0", 6, true); b.inputLoop(); }, {}, "", {}, std::nullopt,
         std::uint16_t{6}},
        {"STRCMP_NE_JMP_INDIRECT selector 10 reads variable 35",
         [](auto& b) { b.listJump(0x21, 9, "45", 7); b.end().inputLoop(); },
         {{9, 0x11}, {35, 40}, {40, 4}, {41, 5}}, "", {}, std::nullopt, std::nullopt, true},
        {"STRCMP_NE_JMP_INDIRECT mismatch jumps", [](auto& b) { b.listJump(0x21, 9, "45", 7); b.end().inputLoop(); },
         {{9, 3}, {28, 40}, {40, 4}, {41, 6}}, "", {}, std::nullopt, std::uint16_t{7}},
        {"STRCMP_NE_JMP_INDIRECT V out of range",
         [](auto& b) { b.listJump(0x21, 0x523, "4", 8); b.end().inputLoop(); }, {},
         "QSX variable 0x0523 is out of range at 0x0000"},
        {"CHAR_GREATER_JMP is not lexicographic", [](auto& b) { b.listJump(0x34, 10, "23", 7); b.end().inputLoop(); },
         {{10, 1}, {11, 9}}, "", {}, std::nullopt, std::uint16_t{7}},
        {"CHAR_LESS_JMP not taken", [](auto& b) { b.listJump(0x36, 10, "23", 7); b.end().inputLoop(); },
         {{10, 2}, {11, 3}}, "", {}, std::nullopt, std::nullopt, true},
        {"CHAR_LESS_JMP taken", [](auto& b) { b.listJump(0x36, 10, "23", 7); b.end().inputLoop(); },
         {{10, 2}, {11, 2}}, "", {}, std::nullopt, std::uint16_t{7}},
        {"JNE_INDIRECT underflow", [](auto& b) { b.varVar(0x32, 9, 50).word(9).end().inputLoop(); }, {{9, 0x30}},
         "JNE_INDIRECT selector underflow at 0x0000"},
        {"JNE_INDIRECT compares variable 0 with A: equal",
         [](auto& b) { b.varVar(0x32, 9, 50).word(7).end().inputLoop(); }, {{9, 0x31}, {0, 4}, {50, 4}}, "", {},
         std::nullopt, std::nullopt, true},
        {"JNE_INDIRECT compares variable 2 with A: different",
         [](auto& b) { b.varVar(0x32, 9, 50).word(7).end().inputLoop(); }, {{9, 0x33}, {2, 4}, {50, 5}}, "", {},
         std::nullopt, std::uint16_t{7}},
        {"JNE_INDIRECT A out of range", [](auto& b) { b.varVar(0x32, 9, 0x523).word(7).end().inputLoop(); },
         {{9, 0x31}}, "QSX variable 0x0523 is out of range at 0x0000"},
    });
}

TEST(QsxInstructions, CallStackLimits) {
    QsxScriptBuilder b;
    b.call(4).inputLoop().op(0x38).inputLoop();  // CALL 4; loop; (4:) RESTORESTACK; loop
    QsxRuntime runtime = makeTestRuntime(b);
    QsxRuntimeTestAccess::setCallDepth(runtime, 32);
    Result<bool> overflow = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(overflow.ok());
    EXPECT_EQ(overflow.error(), "QSX call stack overflow");
    EXPECT_EQ(runtime.callDepth(), 32u);

    QsxRuntimeTestAccess::setCallDepth(runtime, 31);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    EXPECT_EQ(runtime.callDepth(), 0u);  // RESTORESTACK outside a child script
    EXPECT_EQ(runtime.callStack()[31], 3);
    EXPECT_EQ(runtime.activeLoop(), 5);
}

TEST(QsxInstructions, ThirtyTwoNestedCallsFitTheThirtyThirdDoesNot) {
    // A subroutine that calls itself: depth grows by one per step.
    QsxScriptBuilder b;
    b.call(0);
    QsxRuntime runtime = makeTestRuntime(b);
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "QSX call stack overflow");
    EXPECT_EQ(runtime.callDepth(), 32u);
    EXPECT_EQ(runtime.variables()[0x103], 33);
}

TEST(QsxInstructions, Random) {
    QsxScriptBuilder zero;
    zero.opVar(0x14, 4).byte(0).inputLoop();
    QsxScriptBuilder three;
    three.opVar(0x14, 4).byte(3).inputLoop();
    QsxScriptBuilder wide;
    wide.opVar(0x14, 4).byte(200).inputLoop();
    for (std::uint32_t seed = 1; seed < 4000; seed += 37) {
        QsxRuntime a = makeTestRuntime(zero);
        a.seedRandom(seed);
        a.variables()[4] = 9;
        ASSERT_TRUE(QsxRuntimeTestAccess::run(a, 0).ok());
        EXPECT_EQ(a.variables()[4], 0);

        QsxRuntime b = makeTestRuntime(three);
        b.seedRandom(seed);
        ASSERT_TRUE(QsxRuntimeTestAccess::run(b, 0).ok());
        EXPECT_LE(b.variables()[4], 3);

        // A bound of 15 or more takes the first draw.
        QsxRuntime c = makeTestRuntime(wide);
        c.seedRandom(seed);
        QsxRuntime probe = c;
        ASSERT_TRUE(QsxRuntimeTestAccess::run(c, 0).ok());
        EXPECT_EQ(c.variables()[4], probe.nextRandom() & 0x0F);
        EXPECT_EQ(c.randomState(), probe.randomState());
    }
}

TEST(QsxInstructions, RandomEndsOnTheShortCycleToo) {
    // 0x0A74E9 lies on a cycle of seven states whose low four bits are 14, 10,
    // 9, 7, 13, 4 and 3: a bound below 3 is never met by a draw.
    for (std::uint8_t bound : {0, 1, 2, 3}) {
        QsxScriptBuilder b;
        b.opVar(0x14, 4).byte(bound).inputLoop();
        QsxRuntime runtime = makeTestRuntime(b);
        runtime.seedRandom(0x0A74E9);
        runtime.variables()[4] = 99;
        ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
        EXPECT_LE(runtime.variables()[4], bound);
    }
}

TEST(QsxInstructions, VideoQueueing) {
    const auto video = [](std::uint16_t ref, std::uint16_t flags, std::uint8_t rate = 0) {
        return QsxCommand(QsxVideoCommand{ref, flags, rate});
    };
    runCases({
        {"flag instructions", [](auto& b) { b.op(0x03).op(0x05).op(0x0A).op(0x06).op(0x07).videoRef(1).inputLoop(); },
         {}, "", {}, std::vector<QsxCommand>{video(1, 0x03E0)}},
        {"VIDEOFLAG7_OFF", [](auto& b) { b.op(0x07).op(0x06).op(0x35).videoRef(1).inputLoop(); }, {}, "", {},
         std::vector<QsxCommand>{video(1, 0x0040)}},
        {"VIDEO_TRANSITION_REF with the width bit",
         [](auto& b) { b.op(0x0A).op(0x07).op(0x05).opWord(0x9C, 0x2233).inputLoop(); }, {}, "", {},
         std::vector<QsxCommand>{video(0x2233, 0x0126)}},
        {"VIDEO_TRANSITION_REF without it", [](auto& b) { b.opWord(0x1C, 0x0005).inputLoop(); }, {}, "", {},
         std::vector<QsxCommand>{video(5, 0x0002)}},
        {"rate override and flags for one video only",
         [](auto& b) { b.opByte(0x48, 15).op(0x03).videoRef(7).videoRef(8).inputLoop(); }, {}, "", {},
         std::vector<QsxCommand>{video(7, 0x0200, 15), video(8, 0)}},
        {"VIDEO_NAME with a bad name", [](auto& b) { b.op(0x26).raw({'a', '#', 'A', 0}).inputLoop(); }, {},
         "Invalid # reference in QSX string"},
        {"VIDEO_TRANSITION_NAME unterminated", [](auto& b) { b.op(0xA7).raw({'a', 'b'}); }, {},
         "Unterminated QSX string"},
    });
}

TEST(QsxInstructions, EngineCommands) {
    runCases({
        {"songs, sleep, copies, palette and CD",
         [](auto& b) {
             b.opWord(0x02, 0x4C01).opWord(0x08, 0x4C02).opWord(0x19, 30).op(0x22);
             b.op(0x37).word(1).word(2).word(639).word(479);
             b.op(0x49).op(0x04).opByte(0x4D, 3).inputLoop();
         },
         {}, "", {},
         std::vector<QsxCommand>{PlaySongCommand{0x4C01}, SetBackgroundSongCommand{0x4C02}, SleepCommand{30},
                                 CopyBgToFgCommand{}, CopyRectToBgCommand{1, 2, 639, 479}, PaletteMergeOnceCommand{},
                                 PalFadeOutCommand{}, PlayCdCommand{3}}},
        {"PRINTSTRING stops at '$'", [](auto& b) { b.op(0x3A).values("12$3").inputLoop(); }, {}, "", {},
         std::vector<QsxCommand>{PrintStringCommand{"12"}}},
        {"PRINTSTRING keeps 14 characters", [](auto& b) { b.op(0x3A).values("ABCDEFGHIJKLMNOPQRST").inputLoop(); },
         {}, "", {}, std::vector<QsxCommand>{PrintStringCommand{"ABCDEFGHIJKLMN"}}},
        {"PRINTSTRING of variables", [](auto& b) { b.op(0x3A).raw({'#', 'a', '|', '0', '1' | 0x80}).inputLoop(); },
         {{0, 5}, {26, 0x11}}, "", {}, std::vector<QsxCommand>{PrintStringCommand{"5A"}}},
        {"PRINTSTRING may be empty", [](auto& b) { b.op(0x3A).values("$").inputLoop(); }, {}, "", {},
         std::vector<QsxCommand>{PrintStringCommand{""}}},
        {"PRINTSTRING with a bad value", [](auto& b) { b.op(0x3A).raw({'1', '#', 'A' | 0x80}).inputLoop(); }, {},
         "Invalid PRINTSTRING operands at 0x0000", {}, std::vector<QsxCommand>{}},
        {"PRINTSTRING without an end mark", [](auto& b) { b.op(0x3A).raw({'1', '2'}); }, {},
         "Invalid PRINTSTRING operands at 0x0000"},
        {"steps without effect",
         [](auto& b) {
             b.op(0x00).op(0x01).opByte(0x1E, 1).opWord(0x28, 2).op(0x29).op(0x2B).op(0x31).word(1).word(2);
             b.op(0x46).op(0x47).opWord(0x4A, 3).opByte(0x4B, 4).inputLoop();
         },
         {}, "", {}, std::vector<QsxCommand>{}, std::uint16_t{21}},
    });
}

TEST(QsxInstructions, EdgeHotspots) {
    QsxScriptBuilder b;
    b.op(0x2C).word(0x1234).byte(7);   // 0: SET_HOTSPOT_TOP
    b.opWord(0xC4, 0x0BAD);            // 4: SET_HOTSPOT_RIGHT with the width bit
    b.op(0x2D).word(0).byte(1);        // 7: SET_HOTSPOT_BOTTOM with target 0
    b.opWord(0x45, 0x0101);            // 11: SET_HOTSPOT_LEFT
    b.inputLoop();
    QsxRuntime runtime = makeTestRuntime(b);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    const std::array<EdgeHotspot, 4> edges = runtime.edgeHotspots();
    EXPECT_EQ(edges[0], (EdgeHotspot{{0x2C, 0x34, 0x12, 7}, 0}));
    EXPECT_EQ(edges[1], (EdgeHotspot{{0x2D, 0x00, 0x00, 1}, 7}));
    EXPECT_EQ(edges[2], (EdgeHotspot{{0xC4, 0xAD, 0x0B, 0}, 4}));
    EXPECT_EQ(edges[3], (EdgeHotspot{{0x45, 0x01, 0x01, 0}, 11}));

    // The slots survive later runs that do not touch them.
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 14).ok());
    EXPECT_EQ(runtime.edgeHotspots(), edges);
}

class GetCdTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tavrin_getcd_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
    std::uint8_t run() {
        QsxRuntime runtime = test::makeTestRuntime(std::vector<std::uint8_t>{0x4C, 0x0B}, "SCRIPT.QSX", dir_);
        runtime.variables()[0x106] = 0xEE;
        EXPECT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
        return runtime.variables()[0x106];
    }
    std::filesystem::path dir_;
};

TEST_F(GetCdTest, BothArchivesPresent) {
    touch("B.HVB");
    touch("at.hvb");  // found whatever its case
    EXPECT_EQ(run(), 0);
}

TEST_F(GetCdTest, MissingArchives) {
    EXPECT_EQ(run(), 3);
    touch("B.HVB");
    EXPECT_EQ(run(), 1);
    std::filesystem::remove(dir_ / "B.HVB");
    touch("AT.HVB");
    EXPECT_EQ(run(), 2);
}

TEST(QsxInstructions, SaveInstructionsCheckTheirVariable) {
    runCases({
        {"LOADGAME", [](auto& b) { b.opVar(0x2E, 0x600).inputLoop(); }, {}, "QSX variable 0x0600 is out of range at 0x0000"},
        {"SAVEGAME", [](auto& b) { b.opVar(0x2F, 0x523).inputLoop(); }, {}, "QSX variable 0x0523 is out of range at 0x0000"},
        {"LOADGAME of slot 10", [](auto& b) { b.opVar(0x2E, 4).inputLoop(); }, {{4, 10}}, "Invalid QSX save slot 10"},
        {"SAVEGAME of slot 200", [](auto& b) { b.opVar(0x2F, 4).inputLoop(); }, {{4, 200}}, "Invalid QSX save slot 200"},
    });
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(QsxInstructions, NamedVideosQueueTheirReference) {
    testing::TempDir dir{"qsx-named-video"};
    testing::writeRlIndex(dir / "MU.RL", {{"INTRO.VDX", 0, 1}, {"X", 1, 1}, {"MU3.VDX", 2, 1}});
    QsxScriptBuilder b;
    b.op(0x07).op(0x26).text("MU#a");  // VIDEOFLAG7_ON; VIDEO_NAME "mu" + variable 0
    b.op(0x07).op(0xA7).text("mu3");   // VIDEOFLAG7_ON; VIDEO_TRANSITION_NAME with the width bit
    b.op(0x27).text("Intro").inputLoop();
    QsxRuntime runtime = makeTestRuntime(b.bytes(), "SCRIPT.QSX", dir.path());
    runtime.variables()[0] = 3;
    Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_TRUE(result.ok()) << result.error();
    const std::uint16_t mu = 16 << 10;
    ASSERT_EQ(runtime.pendingVideos().size(), 3u);
    EXPECT_EQ(runtime.pendingVideos()[0], (QsxVideoCommand{static_cast<std::uint16_t>(mu | 2), 0x0080, 0}));
    // Unlike VIDEO_TRANSITION_REF the name form keeps flag 7.
    EXPECT_EQ(runtime.pendingVideos()[1], (QsxVideoCommand{static_cast<std::uint16_t>(mu | 2), 0x0086, 0}));
    EXPECT_EQ(runtime.pendingVideos()[2], (QsxVideoCommand{mu, 0x0002, 0}));

    QsxScriptBuilder missing;
    missing.op(0x26).text("nothere").inputLoop();
    QsxRuntime other = makeTestRuntime(missing.bytes(), "SCRIPT.QSX", dir.path());
    Result<bool> failed = QsxRuntimeTestAccess::run(other, 0);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Cannot resolve named QSX video 'nothere'");
    EXPECT_TRUE(other.pendingVideos().empty());
}

}  // namespace
}  // namespace tavrin
