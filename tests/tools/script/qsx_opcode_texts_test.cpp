#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/script/qsx_analyser.h"

namespace tavrin {
namespace {

// Every named opcode with one sample of each operand: byte 0x5A, word 0x1234,
// coordinate 320, variable 0x107 (16-bit form), target 0x0010, reference
// 0x0402, 32-bit reference 0x12345678, value list "1" "2", mask bytes 0x12 0x80,
// name "ab", file name "at", token "3".
struct OpcodeCase {
    std::vector<std::uint8_t> bytes;
    const char* name;
    const char* operands;
};

const OpcodeCase opcodeCases[] = {
        {{0x00}, "NOP", ""},
        {{0x01}, "RESERVED_01", ""},
        {{0x02, 0x02, 0x04}, "PLAYSONG", "ref=0x0402 (B[2]=?)"},
        {{0x03}, "FADEIN_NEXT_VIDEO", ""},
        {{0x04}, "PALFADEOUT", ""},
        {{0x05}, "FIRSTFRAME_NEXT_VIDEO", ""},
        {{0x06}, "VIDEOFLAG6_ON", ""},
        {{0x07}, "VIDEOFLAG7_ON", ""},
        {{0x08, 0x02, 0x04}, "SETBACKGROUNDSONG", "ref=0x0402 (B[2]=?)"},
        {{0x09, 0x02, 0x04}, "VIDEOREF", "ref=0x0402 (B[2]=?)"},
        {{0x0A}, "VIDEOFLAG5_ON", ""},
        {{0x0B}, "INPUTLOOPSTART", ""},
        {{0x0C, 0x5A, 0x10, 0x00}, "KEYACTION", "key=0x5A, target=0x0010"},
        {{0x0D, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x10, 0x00, 0x5A}, "HOTSPOT_RECT", "left=0x1234, top=0x1234, right=0x1234, bottom=0x1234, target=0x0010, cursor=0x5A"},
        {{0x0E, 0x10, 0x00}, "HOTSPOT_LEFT", "target=0x0010"},
        {{0x0F, 0x10, 0x00}, "HOTSPOT_RIGHT", "target=0x0010"},
        {{0x10, 0x10, 0x00}, "HOTSPOT_CENTER", "target=0x0010"},
        {{0x11, 0x10, 0x00}, "HOTSPOT_CENTER_2", "target=0x0010"},
        {{0x12, 0x10, 0x00}, "HOTSPOT_CURRENT", "target=0x0010"},
        {{0x13}, "INPUTLOOPEND", ""},
        {{0x14, 0x07, 0x01, 0x5A}, "RANDOM", "dst=v[0x107], max=0x5A"},
        {{0x15, 0x10, 0x00}, "JMP", "target=0x0010"},
        {{0x16, 0x07, 0x01, 0x31, 0xB2}, "LOADSTRING", "dst=v[0x107], values=[1, 2]"},
        {{0x17, 0x5A}, "RET", "value=0x5A"},
        {{0x18, 0x10, 0x00}, "CALL", "target=0x0010"},
        {{0x19, 0x34, 0x12}, "SLEEP", "ticks=0x1234"},
        {{0x1A, 0x07, 0x01, 0x31, 0xB2, 0x10, 0x00}, "STRCMP_NE_JMP", "start=v[0x107], values=[1, 2], target=0x0010"},
        {{0x1B, 0x07, 0x01, 0x12, 0x80}, "XOR_OBFUSCATE", "start=v[0x107], xor=[0x02, 0x00]"},
        {{0x1C, 0x02, 0x04}, "VIDEO_TRANSITION_REF", "ref=0x0402 (B[2]=?)"},
        {{0x1D, 0x07, 0x01, 0x34, 0x12}, "SWAP", "dst=v[0x107], src=0x1234"},
        {{0x1E, 0x5A}, "RESERVED_1E", "reserved=0x5A"},
        {{0x1F, 0x07, 0x01}, "INC", "var=v[0x107]"},
        {{0x20, 0x07, 0x01}, "DEC", "var=v[0x107]"},
        {{0x21, 0x07, 0x01, 0x31, 0xB2, 0x10, 0x00}, "STRCMP_NE_JMP_INDIRECT", "start=v[0x107], values=[1, 2], target=0x0010"},
        {{0x22}, "COPY_BG_TO_FG", ""},
        {{0x23, 0x07, 0x01, 0x31, 0xB2, 0x10, 0x00}, "STRCMP_EQ_JMP", "start=v[0x107], values=[1, 2], target=0x0010"},
        {{0x24, 0x07, 0x01, 0x34, 0x12}, "MOV", "dst=v[0x107], src=0x1234"},
        {{0x25, 0x07, 0x01, 0x34, 0x12}, "ADD", "dst=v[0x107], src=0x1234"},
        {{0x26, 0x61, 0x62, 0x00}, "VIDEO_NAME", "name=\"ab\""},
        {{0x27, 0x61, 0x62, 0x00}, "VIDEO_TRANSITION_NAME", "name=\"ab\""},
        {{0x28, 0x34, 0x12}, "RESERVED_28", "value=0x1234"},
        {{0x29}, "STOP_OR_WAIT_MIDI", ""},
        {{0x2A}, "ENDSCRIPT", ""},
        {{0x2B}, "NOP_2B", ""},
        {{0x2C, 0x10, 0x00, 0x5A}, "SET_HOTSPOT_TOP", "target=0x0010, cursor=0x5A"},
        {{0x2D, 0x10, 0x00, 0x5A}, "SET_HOTSPOT_BOTTOM", "target=0x0010, cursor=0x5A"},
        {{0x2E, 0x07, 0x01}, "LOADGAME", "var=v[0x107]"},
        {{0x2F, 0x07, 0x01}, "SAVEGAME", "var=v[0x107]"},
        {{0x30, 0x10, 0x00}, "HOTSPOT_BOTTOM_4", "target=0x0010"},
        {{0x31, 0x34, 0x12, 0x34, 0x12}, "MIDI_CONTROL", "value=0x1234, time=0x1234"},
        {{0x32, 0x07, 0x01, 0x34, 0x12, 0x10, 0x00}, "JNE_INDIRECT", "selector=v[0x107], rhs=0x1234, target=0x0010"},
        {{0x33, 0x07, 0x01, 0x31, 0xB2}, "LOADSTRING_INDIRECT", "dst=v[0x107], values=[1, 2]"},
        {{0x34, 0x07, 0x01, 0x31, 0xB2, 0x10, 0x00}, "CHAR_GREATER_JMP", "start=v[0x107], values=[1, 2], target=0x0010"},
        {{0x35}, "VIDEOFLAG7_OFF", ""},
        {{0x36, 0x07, 0x01, 0x31, 0xB2, 0x10, 0x00}, "CHAR_LESS_JMP", "start=v[0x107], values=[1, 2], target=0x0010"},
        {{0x37, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12}, "COPY_RECT_TO_BG", "left=0x1234, top=0x1234, right=0x1234, bottom=0x1234"},
        {{0x38}, "RESTORESTACK", ""},
        {{0x39, 0x33, 0x33, 0x33, 0x33}, "GRID_SWAP", "row1=3, col1=3, row2=3, col2=3"},
        {{0x3A, 0x31, 0xB2}, "PRINTSTRING", "values=[1, 2]"},
        {{0x3B, 0x5A, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x10, 0x00, 0x5A}, "HOTSPOT_SAVE_SLOT", "slot=0x5A, left=0x1234, top=0x1234, right=0x1234, bottom=0x1234, target=0x0010, cursor=0x5A"},
        {{0x3C}, "CHECK_VALID_SAVES", ""},
        {{0x3D}, "RESETVARS", ""},
        {{0x3E, 0x07, 0x01, 0x5A}, "MOD", "dst=v[0x107], divisor=0x5A"},
        {{0x3F, 0x61, 0x74, 0x00}, "LOADSCRIPT", "filename=\"at\""},
        {{0x40, 0x40, 0x01, 0x40, 0x01}, "SET_VIDEO_ORIGIN", "x=320, y=320"},
        {{0x41, 0x07, 0x01, 0x34, 0x12}, "SUB", "dst=v[0x107], src=0x1234"},
        {{0x42, 0x5A}, "GAMELOGIC", "mode=0x5A"},
        {{0x43, 0x5A}, "RETURNSCRIPT", "value=0x5A"},
        {{0x44, 0x10, 0x00}, "SET_HOTSPOT_RIGHT", "target=0x0010"},
        {{0x45, 0x10, 0x00}, "SET_HOTSPOT_LEFT", "target=0x0010"},
        {{0x46}, "RESOURCE_CONTEXT_SAVE", ""},
        {{0x47}, "RESOURCE_CONTEXT_RESTORE", ""},
        {{0x48, 0x5A}, "SET_VDX_RATE_OVERRIDE", "value=0x5A"},
        {{0x49}, "PALETTE_MERGE_ONCE", ""},
        {{0x4A, 0x34, 0x12}, "PCM_DRIVER_PARAM", "value=0x1234"},
        {{0x4B, 0x5A}, "SET_VIDEO_MODE", "value=0x5A"},
        {{0x4C}, "GETCD", ""},
        {{0x4D, 0x5A}, "PLAYCD", "value=0x5A"},
        {{0x4E, 0x34, 0x12}, "MUSICDELAY", "value=0x1234"},
        {{0x4F, 0x34, 0x12}, "RESERVED_4F", "value=0x1234"},
        {{0x50, 0x34, 0x12}, "RESERVED_50", "value=0x1234"},
        {{0x51, 0x34, 0x12}, "SET_VIDEO_SKIP_CANDIDATE", "value=0x1234"},
        {{0x52, 0x5A}, "COMMIT_OVERLAY", "value=0x5A"},
        {{0x53, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x10, 0x00}, "HOTSPOT_OUTSIDE_RECT", "left=0x1234, top=0x1234, right=0x1234, bottom=0x1234, target=0x0010"},
        {{0x54}, "NOP_54", ""},
        {{0x55, 0x34, 0x12}, "SET_SCRIPT_END_CANDIDATE", "value=0x1234"},
        {{0x56, 0x78, 0x56, 0x34, 0x12, 0x5A, 0x5A}, "RESERVED_SOUND_SHAPE", "ref=0x12345678, loops=0x5A, mode=0x5A"},
        {{0x57, 0x78, 0x56, 0x34, 0x12}, "MASK_VIDEO_REF32", "ref=0x12345678"},
        {{0x58, 0x61, 0x62, 0x00}, "MASK_VIDEO_NAME", "name=\"ab\""},
        {{0x59, 0x07, 0x01, 0x5A}, "CHECK_SOUND_OVERLAY_SHAPE", "dst=v[0x107], mode=0x5A"},
        {{0x5A}, "UNSUPPORTED_ZKW", ""},
};

TEST(QsxOpcodeTexts, EveryOpcodePrintsItsNameAndOperandsInReadingOrder) {
    ASSERT_EQ(std::size(opcodeCases), 91u);
    for (std::size_t i = 0; i < std::size(opcodeCases); ++i) {
        const OpcodeCase& c = opcodeCases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes[0], i);
        const QsxAnalysis analysis = analyseQsxBytes(c.bytes, "OPS.QSX", {}, 0);
        ASSERT_EQ(analysis.instructions.size(), 1u);
        EXPECT_EQ(analysis.instructions[0].name, c.name);
        EXPECT_EQ(analysis.instructions[0].operandText, c.operands);
        EXPECT_EQ(analysis.instructions[0].bytes, c.bytes);
    }
}

TEST(QsxOpcodeTexts, TheFlagBitShortensOnlyVariableOperands) {
    for (const OpcodeCase& c : opcodeCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> flagged = c.bytes;
        flagged[0] |= 0x80;
        std::string expected = c.operands;
        const std::size_t variable = expected.find("=v[0x107]");
        if (variable != std::string::npos) {
            // The one-byte form reads only the low byte; the high byte that
            // followed is dropped from the sample.
            flagged.erase(flagged.begin() + 2);
            expected.replace(variable, 9, "=v[0x007]");
        }
        const QsxAnalysis analysis = analyseQsxBytes(flagged, "OPS.QSX", {}, 0);
        ASSERT_EQ(analysis.instructions.size(), 1u);
        EXPECT_EQ(analysis.instructions[0].rawOpcode, flagged[0]);
        EXPECT_EQ(analysis.instructions[0].operandText, expected);
    }
}

}  // namespace
}  // namespace tavrin
