#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "tools/script/qsx_analyser.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::qsxScript;

QsxAnalysis analyse(const Bytes& script, int convention = 0, const RlNameIndex& names = {}) {
    return analyseQsxBytes(script, "TEST.QSX", names, convention);
}

std::string analyseError(const Bytes& script) {
    try {
        (void)analyse(script);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

Bytes withText(Bytes prefix, std::string_view text, Bytes suffix = {}) {
    prefix.insert(prefix.end(), text.begin(), text.end());
    prefix.insert(prefix.end(), suffix.begin(), suffix.end());
    return prefix;
}

TEST(QsxAnalyser, DecodesOperandsIntoNamedTexts) {
    struct Case {
        Bytes bytes;
        const char* name;
        const char* operands;
    };
    const Case cases[] = {
        {{0x00}, "NOP", ""},
        {{0x80}, "NOP", ""},
        {{0x02, 0x34, 0x12}, "PLAYSONG", "ref=0x1234 (DR[564]=?)"},
        {{0x09, 0x02, 0x04}, "VIDEOREF", "ref=0x0402 (B[2]=?)"},
        {{0x0C, 0x1B, 0x20, 0x00}, "KEYACTION", "key=0x1B, target=0x0020"},
        {{0x0D, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28, 0x00, 0x50, 0x00, 0x03}, "HOTSPOT_RECT",
         "left=0x000A, top=0x0014, right=0x001E, bottom=0x0028, target=0x0050, cursor=0x03"},
        {{0x14, 0x05, 0x01, 0x03}, "RANDOM", "dst=v[0x105], max=0x03"},
        {{0x94, 0x05, 0x03}, "RANDOM", "dst=v[0x005], max=0x03"},
        {{0x96, 0x05, '1', '2', '3' | 0x80}, "LOADSTRING", "dst=v[0x005], values=[1, 2, 3]"},
        {{0x96, 0x05, '#', 'c' | 0x80}, "LOADSTRING", "dst=v[0x005], values=[v[0x002]]"},
        {{0x96, 0x05, '|', '2', '3' | 0x80}, "LOADSTRING", "dst=v[0x005], values=[grid[2,3]]"},
        {{0x96, 0x05, '|' | 0x80, '#', 'a', '2' | 0x80}, "LOADSTRING", "dst=v[0x005], values=[grid[v[0x000],2]]"},
        {{0x96, 0x05, ' ', 'A', '0' | 0x80}, "LOADSTRING", "dst=v[0x005], values=[240, 17, 0]"},
        {{0x96, 0x05, '#', 'A' | 0x80}, "LOADSTRING", "dst=v[0x005], values=[v[0x-20]]"},
        {{0x15, 0x00, 0x10}, "JMP", "target=0x1000"},
        {{0x17, 0x07}, "RET", "value=0x07"},
        {{0x18, 0x34, 0x12}, "CALL", "target=0x1234"},
        {{0x19, 0x10, 0x27}, "SLEEP", "ticks=0x2710"},
        {{0x1A, 0x05, 0x00, '1', '2' | 0x80, 0x40, 0x00}, "STRCMP_NE_JMP",
         "start=v[0x005], values=[1, 2], target=0x0040"},
        {{0x9B, 0x05, 0x7F, 0xFF}, "XOR_OBFUSCATE", "start=v[0x005], xor=[0x4F, 0x4F]"},
        {{0x1B, 0x05, 0x00, 0x12, 0x80}, "XOR_OBFUSCATE", "start=v[0x005], xor=[0x02, 0x00]"},
        {{0x9C, 0x01, 0x24}, "VIDEO_TRANSITION_REF", "ref=0x2401 (INTRO[1]=?)"},
        {{0x1D, 0x01, 0x00, 0x02, 0x00}, "SWAP", "dst=v[0x001], src=0x0002"},
        {{0x1F, 0x22, 0x05}, "INC", "var=v[0x522]"},
        {{0x9F, 0x05}, "INC", "var=v[0x005]"},
        {{0x32, 0x05, 0x00, 0x07, 0x00, 0x30, 0x00}, "JNE_INDIRECT", "selector=v[0x005], rhs=0x0007, target=0x0030"},
        {withText({0x26}, "MU#a", {0}), "VIDEO_NAME", "name=\"MU{v000}\""},
        {withText({0x27}, "a\tb|12", {0}), "VIDEO_TRANSITION_NAME", "name=\"a\\x09b{grid:1,2}\""},
        {withText({0x58}, "x", {0xFF, 0x00}), "MASK_VIDEO_NAME", "name=\"x\\xff\""},
        {withText({0x3F}, "at.qsx", {0}), "LOADSCRIPT", "filename=\"at.qsx\""},
        {withText({0x3F}, "#a|12", {0}), "LOADSCRIPT", "filename=\"#a|12\""},
        {{0x39, '1', '2', '#', 'a', '9' | 0x80}, "GRID_SWAP", "row1=1, col1=2, row2=v[0x000], col2=9"},
        {{0x39, '|', '0', '0', '0'}, "GRID_SWAP", "row1=76, col1=0, row2=0, col2=0"},
        {{0x3A, '1', '$' | 0x80}, "PRINTSTRING", "values=[1, 244]"},
        {{0x3B, 0x02, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28, 0x00, 0x50, 0x00, 0x03}, "HOTSPOT_SAVE_SLOT",
         "slot=0x02, left=0x000A, top=0x0014, right=0x001E, bottom=0x0028, target=0x0050, cursor=0x03"},
        {{0x40, 0x0A, 0x00, 0x40, 0x01}, "SET_VIDEO_ORIGIN", "x=10, y=320"},
        {{0x53, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28, 0x00, 0x50, 0x00}, "HOTSPOT_OUTSIDE_RECT",
         "left=0x000A, top=0x0014, right=0x001E, bottom=0x0028, target=0x0050"},
        {{0x56, 0x78, 0x56, 0x34, 0x12, 0x02, 0x01}, "RESERVED_SOUND_SHAPE", "ref=0x12345678, loops=0x02, mode=0x01"},
        {{0x57, 0x78, 0x56, 0x34, 0x12}, "MASK_VIDEO_REF32", "ref=0x12345678"},
        {{0x2C, 0x20, 0x00, 0x04}, "SET_HOTSPOT_TOP", "target=0x0020, cursor=0x04"},
        {{0x5A}, "UNSUPPORTED_ZKW", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QsxAnalysis analysis = analyse(c.bytes);
        ASSERT_EQ(analysis.instructions.size(), 1u);
        const QsxInstruction& instruction = analysis.instructions[0];
        EXPECT_EQ(instruction.name, c.name);
        EXPECT_EQ(instruction.operandText, c.operands);
        EXPECT_EQ(instruction.bytes, c.bytes);
        EXPECT_EQ(instruction.rawOpcode, c.bytes[0]);
        EXPECT_EQ(instruction.opcode, c.bytes[0] & 0x7F);
    }
}

TEST(QsxAnalyser, ReferenceTextsUseTheNameTable) {
    const RlNameIndex names = {{0x0402, "B[2]=HALL.VDX"}};
    const QsxAnalysis analysis = analyse({0x09, 0x02, 0x04, 0x08, 0x03, 0x04}, 0, names);
    EXPECT_EQ(analysis.instructions[0].operandText, "ref=0x0402 (B[2]=HALL.VDX)");
    EXPECT_EQ(analysis.instructions[1].operandText, "ref=0x0403 (B[3]=?)");
}

TEST(QsxAnalyser, RecordsVideosTargetsAndFallThrough) {
    const QsxAnalysis a = analyse(qsxScript({
        "09 02 04",           // VIDEOREF
        "1C 03 04",           // VIDEO_TRANSITION_REF
        "02 04 04",           // PLAYSONG: a song, not a video
        "26 4D 55 23 61 00",  // VIDEO_NAME "MU#a"
        "1A 05 00 B1 40 00",  // STRCMP_NE_JMP -> 0x0040
        "0C 1B 22 00",        // KEYACTION -> 0x0022
        "15 00 00",           // JMP
        "17 00",              // RET
        "2A",                 // ENDSCRIPT
        "43 01",              // RETURNSCRIPT
        "18 00 00",           // CALL falls through
    }));
    ASSERT_EQ(a.instructions.size(), 11u);
    EXPECT_EQ(a.instructions[0].videoRef, std::optional<std::uint16_t>(0x0402));
    EXPECT_TRUE(a.instructions[0].selectsVideo());
    EXPECT_EQ(a.instructions[1].videoRef, std::optional<std::uint16_t>(0x0403));
    EXPECT_FALSE(a.instructions[2].videoRef.has_value());
    EXPECT_FALSE(a.instructions[2].selectsVideo());
    EXPECT_EQ(a.instructions[3].videoName, "MU{v000}");
    EXPECT_TRUE(a.instructions[3].selectsVideo());
    EXPECT_EQ(a.instructions[4].jumpTargets, std::vector<std::uint16_t>{0x0040});
    EXPECT_EQ(a.instructions[5].jumpTargets, std::vector<std::uint16_t>{0x0022});
    const bool fallsThrough[] = {true, true, true, true, true, true, false, false, false, false, true};
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(a.instructions[i].fallsThrough, fallsThrough[i]) << i;
    EXPECT_EQ(a.instructions[10].address, 0x21u);
}

TEST(QsxAnalyser, RejectsBadScriptsWithTheirMessages) {
    struct Case {
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {{0xDB}, "Unknown opcode 0x5B at 0x0000"},
        {{0x00, 0x00, 0x7F}, "Unknown opcode 0x7F at 0x0002"},
        {{0x09, 0x12}, "truncated operand at 0x0002"},
        {{0x00, 0x24, 0x01, 0x00, 0x02}, "truncated operand at 0x0005"},  // MOV with a 16-bit variable
        {{0x96, 0x05, '1', '2'}, "truncated operand at 0x0004"},          // list without end mark
        {{0x96}, "truncated operand at 0x0001"},
        {{0x1A, 0x05, 0x00, 0xB1, 0x40}, "truncated operand at 0x0005"},  // target cut short
        {{0x96, 0x05, '#'}, "truncated operand at 0x0003"},               // '#' without its letter
        {{0x96, 0x05, '|', '1'}, "truncated operand at 0x0004"},          // grid without column
        {withText({0x26}, "abc"), "truncated operand at 0x0004"},          // name without NUL
        {withText({0x26}, "ab#"), "truncated operand at 0x0004"},
        {withText({0x3F}, "at.qsx"), "truncated operand at 0x0007"},
        {{0x9B, 0x05, 0x12, 0x34}, "truncated operand at 0x0004"},  // mask bytes without bit 7
        {{0x39, '1', '2', '3'}, "truncated operand at 0x0004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(analyseError(c.bytes), c.message);
    }
}

TEST(QsxAnalyser, ReadsFilesUpToTheAddressSpaceAndNoFurther) {
    testing::TempDir dir("analyser");
    testing::writeFileBytes(dir / "EMPTY.QSX", {});
    const QsxAnalysis empty = analyseQsxScript(dir / "EMPTY.QSX", {}, 0);
    EXPECT_TRUE(empty.instructions.empty());
    EXPECT_TRUE(empty.inputLoops.empty());
    EXPECT_EQ(empty.path, dir / "EMPTY.QSX");

    // 65536 bytes: the last NOP sits at 0xFFFF and the cursor does not wrap.
    Bytes full(0x10000, 0x00);
    full[0] = 0x15;  // JMP 0xFFFF
    full[1] = 0xFF;
    full[2] = 0xFF;
    testing::writeFileBytes(dir / "FULL.QSX", full);
    const QsxAnalysis whole = analyseQsxScript(dir / "FULL.QSX", {}, 1);
    EXPECT_EQ(whole.bytes.size(), 0x10000u);
    ASSERT_EQ(whole.instructions.size(), 0x10000u - 2);
    EXPECT_EQ(whole.instructions.back().address, 0xFFFFu);
    EXPECT_EQ(whole.convention, 1);

    full.push_back(0x00);
    testing::writeFileBytes(dir / "BIG.QSX", full);
    try {
        (void)analyseQsxScript(dir / "BIG.QSX", {}, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "QSX exceeds the 16-bit script address space");
    }
    EXPECT_THROW((void)analyseQsxBytes(full, "BIG.QSX", {}, 0), std::runtime_error);

    // A truncated last instruction of a full-size script names position 0x10000.
    Bytes cut(0x10000, 0x00);
    cut.back() = 0x09;
    EXPECT_EQ(analyseError(cut), "truncated operand at 0x10000");
}

TEST(QsxAnalyser, MissingFileCannotBeOpened) {
    testing::TempDir dir("analyser");
    const auto path = dir / "NONE.QSX";
    try {
        (void)analyseQsxScript(path, {}, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open " + path.string());
    }
}

QsxHotspot hotspot(std::uint16_t l, std::uint16_t t, std::uint16_t r, std::uint16_t b, std::uint16_t target,
                   std::uint8_t cursor, std::uint16_t address, const char* name) {
    return QsxHotspot{l, t, r, b, target, cursor, address, name};
}

TEST(QsxAnalyser, HotspotsTakeDefaultsOrTheirOwnRectangles) {
    const Bytes script = qsxScript({
        "0E 10 00",                             // 0000 HOTSPOT_LEFT
        "0F 11 00",                             // 0003 HOTSPOT_RIGHT
        "10 12 00",                             // 0006 HOTSPOT_CENTER
        "11 13 00",                             // 0009 HOTSPOT_CENTER_2
        "12 14 00",                             // 000C HOTSPOT_CURRENT
        "30 15 00",                             // 000F HOTSPOT_BOTTOM_4
        "2C 16 00 07",                          // 0012 SET_HOTSPOT_TOP keeps cursor 7
        "2D 17 00 08",                          // 0016 SET_HOTSPOT_BOTTOM keeps cursor 8
        "44 18 00",                             // 001A SET_HOTSPOT_RIGHT
        "45 19 00",                             // 001D SET_HOTSPOT_LEFT
        "0D 0A 00 14 00 1E 00 28 00 1A 00 05",  // 0020 HOTSPOT_RECT
        "3B 01 0B 00 15 00 1F 00 29 00 1B 00 06",  // 002C HOTSPOT_SAVE_SLOT
        "53 0C 00 16 00 20 00 2A 00 1C 00",     // 0039 HOTSPOT_OUTSIDE_RECT: cursor 0
    });
    const std::vector<QsxHotspot> dos = {
        hotspot(0, 80, 63, 399, 0x10, 2, 0x00, "HOTSPOT_LEFT"),
        hotspot(576, 80, 639, 399, 0x11, 1, 0x03, "HOTSPOT_RIGHT"),
        hotspot(156, 80, 483, 399, 0x12, 3, 0x06, "HOTSPOT_CENTER"),
        hotspot(156, 80, 483, 399, 0x13, 0, 0x09, "HOTSPOT_CENTER_2"),
        hotspot(0, 80, 639, 399, 0x14, 0, 0x0C, "HOTSPOT_CURRENT"),
        hotspot(0, 400, 639, 479, 0x15, 4, 0x0F, "HOTSPOT_BOTTOM_4"),
        hotspot(0, 0, 639, 79, 0x16, 7, 0x12, "SET_HOTSPOT_TOP"),
        hotspot(0, 400, 639, 479, 0x17, 8, 0x16, "SET_HOTSPOT_BOTTOM"),
        hotspot(576, 80, 639, 399, 0x18, 1, 0x1A, "SET_HOTSPOT_RIGHT"),
        hotspot(0, 80, 63, 399, 0x19, 2, 0x1D, "SET_HOTSPOT_LEFT"),
        hotspot(10, 20, 30, 40, 0x1A, 5, 0x20, "HOTSPOT_RECT"),
        hotspot(11, 21, 31, 41, 0x1B, 6, 0x2C, "HOTSPOT_SAVE_SLOT"),
        hotspot(12, 22, 32, 42, 0x1C, 0, 0x39, "HOTSPOT_OUTSIDE_RECT"),
    };
    const std::vector<QsxHotspot> windows = {
        hotspot(0, 80, 99, 400, 0x10, 1, 0x00, "HOTSPOT_LEFT"),
        hotspot(541, 80, 639, 400, 0x11, 2, 0x03, "HOTSPOT_RIGHT"),
        hotspot(201, 80, 439, 400, 0x12, 0, 0x06, "HOTSPOT_CENTER"),
        hotspot(201, 80, 439, 400, 0x13, 0, 0x09, "HOTSPOT_CENTER_2"),
        hotspot(0, 0, 639, 479, 0x14, 0, 0x0C, "HOTSPOT_CURRENT"),
        hotspot(0, 401, 639, 479, 0x15, 4, 0x0F, "HOTSPOT_BOTTOM_4"),
        hotspot(0, 0, 639, 79, 0x16, 7, 0x12, "SET_HOTSPOT_TOP"),
        hotspot(0, 401, 639, 479, 0x17, 8, 0x16, "SET_HOTSPOT_BOTTOM"),
        hotspot(561, 0, 639, 479, 0x18, 2, 0x1A, "SET_HOTSPOT_RIGHT"),
        hotspot(0, 0, 79, 479, 0x19, 1, 0x1D, "SET_HOTSPOT_LEFT"),
        hotspot(10, 20, 30, 40, 0x1A, 5, 0x20, "HOTSPOT_RECT"),
        hotspot(11, 21, 31, 41, 0x1B, 6, 0x2C, "HOTSPOT_SAVE_SLOT"),
        hotspot(12, 22, 32, 42, 0x1C, 0, 0x39, "HOTSPOT_OUTSIDE_RECT"),
    };
    for (const int convention : {0, 1}) {
        SCOPED_TRACE(convention);
        const QsxAnalysis a = analyse(script, convention);
        const std::vector<QsxHotspot>& expected = convention == 0 ? dos : windows;
        ASSERT_EQ(a.instructions.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(a.instructions[i].hotspot.has_value()) << i;
            EXPECT_EQ(*a.instructions[i].hotspot, expected[i]) << i;
        }
        // Outside any loop: the hotspots belong to no loop.
        EXPECT_TRUE(a.inputLoops.empty());
    }
    // KEYACTION has a target but no hotspot.
    EXPECT_FALSE(analyse({0x0C, 0x1B, 0x00, 0x00}).instructions[0].hotspot.has_value());
}

TEST(QsxAnalyser, EdgeHotspotsCloseEachLoopInTheConventionsOrder) {
    const Bytes script = qsxScript({
        "45 50 00",     // 0000 SET_HOTSPOT_LEFT before any loop
        "0B",           // 0003 loop A
        "44 51 00",     // 0004 SET_HOTSPOT_RIGHT
        "2D 52 00 03",  // 0007 SET_HOTSPOT_BOTTOM
        "2C 53 00 04",  // 000B SET_HOTSPOT_TOP
        "0E 54 00",     // 000F HOTSPOT_LEFT
        "13",           // 0012 end of A
        "0B",           // 0013 loop B
        "2C 00 00 05",  // 0014 SET_HOTSPOT_TOP with target 0 empties the top slot
        "13",           // 0018 end of B
    });
    for (const int convention : {0, 1}) {
        SCOPED_TRACE(convention);
        const QsxAnalysis a = analyse(script, convention);
        ASSERT_EQ(a.inputLoops.size(), 2u);
        const auto targets = [](const QsxInputLoop& loop) {
            std::vector<std::uint16_t> t;
            for (const QsxHotspot& h : loop.hotspots) t.push_back(h.target);
            return t;
        };
        // Own hotspot, then top, bottom, and right/left (dos) or left/right (windows).
        const std::vector<std::uint16_t> loopA = convention == 0 ? std::vector<std::uint16_t>{0x54, 0x53, 0x52, 0x51, 0x50}
                                                                 : std::vector<std::uint16_t>{0x54, 0x53, 0x52, 0x50, 0x51};
        const std::vector<std::uint16_t> loopB = convention == 0 ? std::vector<std::uint16_t>{0x52, 0x51, 0x50}
                                                                 : std::vector<std::uint16_t>{0x52, 0x50, 0x51};
        EXPECT_EQ(targets(a.inputLoops[0]), loopA);
        EXPECT_EQ(targets(a.inputLoops[1]), loopB);
        EXPECT_EQ(a.inputLoops[0].address, 0x03u);
        EXPECT_EQ(a.inputLoops[0].end, 0x12u);
        EXPECT_EQ(a.inputLoops[1].address, 0x13u);
        EXPECT_EQ(a.inputLoops[1].end, 0x18u);
        // A zero target leads nowhere but still has its hotspot.
        EXPECT_TRUE(a.instructions[8].jumpTargets.empty());
        ASSERT_TRUE(a.instructions[8].hotspot.has_value());
        EXPECT_EQ(a.instructions[8].hotspot->cursor, 5);
    }
}

TEST(QsxAnalyser, LoopsAreClosedInnermostFirstAndSortedByStart) {
    const QsxAnalysis a = analyse(qsxScript({
        "09 01 00",  // 0000 VIDEOREF 0x0001
        "0B",        // 0003 loop A opens
        "0E 20 00",  // 0004 hotspot of A
        "26 6B 00",  // 0007 VIDEO_NAME "k"
        "0B",        // 000A loop B opens inside A
        "0F 21 00",  // 000B hotspot of B
        "13",        // 000E closes B
        "10 22 00",  // 000F hotspot of A again
        "13",        // 0012 closes A
        "13",        // 0013 no loop open: nothing
        "0B",        // 0014 never closed: dropped
        "11 23 00",  // 0015
    }));
    ASSERT_EQ(a.inputLoops.size(), 2u);
    const QsxInputLoop& outer = a.inputLoops[0];
    const QsxInputLoop& inner = a.inputLoops[1];
    EXPECT_EQ(outer.address, 0x03u);
    EXPECT_EQ(outer.end, 0x12u);
    EXPECT_EQ(outer.videoRef, std::optional<std::uint16_t>(0x0001));
    EXPECT_EQ(outer.videoName, "");
    ASSERT_EQ(outer.hotspots.size(), 2u);
    EXPECT_EQ(outer.hotspots[0].address, 0x04u);
    EXPECT_EQ(outer.hotspots[1].address, 0x0Fu);
    EXPECT_EQ(inner.address, 0x0Au);
    EXPECT_EQ(inner.end, 0x0Eu);
    EXPECT_FALSE(inner.videoRef.has_value());
    EXPECT_EQ(inner.videoName, "k");
    ASSERT_EQ(inner.hotspots.size(), 1u);
    EXPECT_EQ(inner.hotspots[0].address, 0x0Bu);
    EXPECT_TRUE(a.instructions.back().hotspot.has_value());
}

// A hall with three ways out (kitchen, library, a menu on the top edge), each
// coming back to the hall through a transition video.
//
// pos addr  instruction
//  0  0000  VIDEOREF 0x0001                 hall view
//  1  0003  INPUTLOOPSTART                  hall
//  2  0004  HOTSPOT_LEFT -> 0x0010          to the kitchen
//  3  0007  HOTSPOT_RIGHT -> 0x001B         to the library
//  4  000A  SET_HOTSPOT_TOP -> 0x0039, 4    to the menu (stays for later loops)
//  5  000E  INPUTLOOPEND
//  6  000F  ENDSCRIPT
//  7  0010  VIDEO_NAME "kit"
//  8  0015  INPUTLOOPSTART                  kitchen
//  9  0016  HOTSPOT_CENTER -> 0x002D
// 10  0019  INPUTLOOPEND
// 11  001A  ENDSCRIPT
// 12  001B  VIDEOREF 0x0403
// 13  001E  INPUTLOOPSTART                  library
// 14  001F  HOTSPOT_RECT (10,20)-(30,40) -> 0x0033, cursor 3
// 15  002B  INPUTLOOPEND
// 16  002C  ENDSCRIPT
// 17  002D  VIDEO_TRANSITION_REF 0x0800     kitchen back to the hall
// 18  0030  JMP 0x0003
// 19  0033  VIDEO_TRANSITION_REF 0x0801     library back to the hall
// 20  0036  JMP 0x0003
// 21  0039  CALL 0x0046                     menu
// 22  003C  INPUTLOOPSTART                  menu
// 23  003D  HOTSPOT_CURRENT -> 0x0003
// 24  0040  SET_HOTSPOT_TOP -> 0, 0         clears the top edge
// 25  0044  INPUTLOOPEND
// 26  0045  ENDSCRIPT
// 27  0046  VIDEOREF 0x2400                 subroutine
// 28  0049  RET 0
//
// Worked expectation: the hall is reached from the start (pos 0) and from both
// transitions (17, 19); the menu loop is reached through the CALL's fall-through
// with what was on screen in the hall, and the subroutine's video does not come
// back because a RET leads nowhere. The kitchen and the library each have their
// own video only.
const Bytes multiRoom = qsxScript({
    "09 01 00", "0B", "0E 10 00", "0F 1B 00", "2C 39 00 04", "13", "2A",
    "26 6B 69 74 00", "0B", "10 2D 00", "13", "2A",
    "09 03 04", "0B", "0D 0A 00 14 00 1E 00 28 00 33 00 03", "13", "2A",
    "1C 00 08", "15 03 00",
    "1C 01 08", "15 03 00",
    "18 46 00", "0B", "12 03 00", "2C 00 00 00", "13", "2A",
    "09 00 24", "17 00",
});

TEST(QsxAnalyser, MultiRoomScriptLoopsHotspotsAndSceneCandidates) {
    ASSERT_EQ(multiRoom.size(), 0x4Bu);
    const QsxAnalysis a = analyse(multiRoom);
    ASSERT_EQ(a.instructions.size(), 29u);
    ASSERT_EQ(a.inputLoops.size(), 4u);

    const auto candidate = [](std::uint16_t address, std::optional<std::uint16_t> ref, std::string name,
                              std::string opcode) { return SceneCandidate{address, ref, std::move(name), std::move(opcode)}; };
    const SceneCandidate start = candidate(0x0000, 0x0001, "", "VIDEOREF");
    const SceneCandidate fromKitchen = candidate(0x002D, 0x0800, "", "VIDEO_TRANSITION_REF");
    const SceneCandidate fromLibrary = candidate(0x0033, 0x0801, "", "VIDEO_TRANSITION_REF");
    const QsxHotspot topEdge = hotspot(0, 0, 639, 79, 0x39, 4, 0x0A, "SET_HOTSPOT_TOP");

    const QsxInputLoop& hall = a.inputLoops[0];
    EXPECT_EQ(hall.address, 0x0003u);
    EXPECT_EQ(hall.end, 0x000Eu);
    EXPECT_EQ(hall.videoRef, std::optional<std::uint16_t>(0x0001));
    EXPECT_EQ(hall.candidates, (std::vector<SceneCandidate>{start, fromKitchen, fromLibrary}));
    EXPECT_EQ(hall.hotspots, (std::vector<QsxHotspot>{hotspot(0, 80, 63, 399, 0x10, 2, 0x04, "HOTSPOT_LEFT"),
                                                      hotspot(576, 80, 639, 399, 0x1B, 1, 0x07, "HOTSPOT_RIGHT"),
                                                      topEdge}));

    const QsxInputLoop& kitchen = a.inputLoops[1];
    EXPECT_EQ(kitchen.address, 0x0015u);
    EXPECT_EQ(kitchen.end, 0x0019u);
    EXPECT_FALSE(kitchen.videoRef.has_value());
    EXPECT_EQ(kitchen.videoName, "kit");
    EXPECT_EQ(kitchen.candidates, (std::vector<SceneCandidate>{candidate(0x0010, std::nullopt, "kit", "VIDEO_NAME")}));
    EXPECT_EQ(kitchen.hotspots,
              (std::vector<QsxHotspot>{hotspot(156, 80, 483, 399, 0x2D, 3, 0x16, "HOTSPOT_CENTER"), topEdge}));

    const QsxInputLoop& library = a.inputLoops[2];
    EXPECT_EQ(library.address, 0x001Eu);
    EXPECT_EQ(library.end, 0x002Bu);
    EXPECT_EQ(library.videoRef, std::optional<std::uint16_t>(0x0403));
    EXPECT_EQ(library.candidates, (std::vector<SceneCandidate>{candidate(0x001B, 0x0403, "", "VIDEOREF")}));
    EXPECT_EQ(library.hotspots,
              (std::vector<QsxHotspot>{hotspot(10, 20, 30, 40, 0x33, 3, 0x1F, "HOTSPOT_RECT"), topEdge}));

    const QsxInputLoop& menu = a.inputLoops[3];
    EXPECT_EQ(menu.address, 0x003Cu);
    EXPECT_EQ(menu.end, 0x0044u);
    // The recorded video is the last one before the loop in address order.
    EXPECT_EQ(menu.videoRef, std::optional<std::uint16_t>(0x0801));
    EXPECT_EQ(menu.candidates, (std::vector<SceneCandidate>{start, fromKitchen, fromLibrary}));
    // The top edge was cleared by a zero target inside the menu.
    EXPECT_EQ(menu.hotspots, (std::vector<QsxHotspot>{hotspot(0, 80, 639, 399, 0x03, 0, 0x3D, "HOTSPOT_CURRENT")}));
}

TEST(QsxAnalyser, AVideoAfterTheLastMergeReplacesTheEarlierOnes) {
    const QsxAnalysis a = analyse(qsxScript({
        "0C 31 0A 00",  // 0000 KEYACTION -> 000A (branch)
        "09 01 00",     // 0004 VIDEOREF 0x0001
        "15 0D 00",     // 0007 JMP 000D
        "09 02 00",     // 000A VIDEOREF 0x0002
        "0B",           // 000D loop X: both paths
        "13",           // 000E
        "09 03 00",     // 000F VIDEOREF 0x0003 after the merge
        "0B",           // 0012 loop Y
        "13",           // 0013
        "15 00 10",     // 0014 JMP to no instruction: ignored
        "0B",           // 0017 loop Z, unreachable
        "13",           // 0018
    }));
    ASSERT_EQ(a.inputLoops.size(), 3u);
    std::vector<std::uint16_t> x;
    for (const SceneCandidate& c : a.inputLoops[0].candidates) x.push_back(c.address);
    EXPECT_EQ(x, (std::vector<std::uint16_t>{0x0004, 0x000A}));
    ASSERT_EQ(a.inputLoops[1].candidates.size(), 1u);
    EXPECT_EQ(a.inputLoops[1].candidates[0].address, 0x000Fu);
    EXPECT_EQ(a.inputLoops[1].candidates[0].videoRef, std::optional<std::uint16_t>(0x0003));
    // Only code reachable from address 0 contributes.
    EXPECT_TRUE(a.inputLoops[2].candidates.empty());
}

}  // namespace
}  // namespace tavrin
