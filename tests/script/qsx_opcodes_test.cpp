#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "script/qsx_opcodes.h"

namespace tavrin {
namespace {

// Operand bytes after the opcode byte for the fixed-length opcodes, written
// out here independently of the table.
struct FixedCase {
    std::vector<std::uint8_t> opcodes;
    std::uint32_t length;
};

std::vector<FixedCase> fixedCases() {
    std::vector<std::uint8_t> none = {0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0A, 0x0B, 0x13, 0x22, 0x29,
                                      0x2A, 0x2B, 0x35, 0x38, 0x3C, 0x3D, 0x46, 0x47, 0x49, 0x4C, 0x54, 0x5A};
    for (int op = 0x5B; op <= 0x7F; ++op) none.push_back(static_cast<std::uint8_t>(op));
    return {
        {none, 0},
        {{0x17, 0x1E, 0x42, 0x43, 0x48, 0x4B, 0x4D, 0x52}, 1},
        {{0x02, 0x08, 0x09, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x15, 0x18, 0x19, 0x1C, 0x28, 0x30, 0x44, 0x45, 0x4A,
          0x4E, 0x4F, 0x50, 0x51, 0x55},
         2},
        {{0x0C, 0x2C, 0x2D}, 3},
        {{0x31, 0x40, 0x57}, 4},
        {{0x56}, 6},
        {{0x37}, 8},
        {{0x53}, 10},
        {{0x0D}, 11},
        {{0x3B}, 12},
    };
}

TEST(QsxOpcodes, FixedLengthsMatchAndShortScriptsGiveNothing) {
    for (const FixedCase& c : fixedCases()) {
        for (std::uint8_t op : c.opcodes) {
            for (std::uint8_t raw : {op, static_cast<std::uint8_t>(op | 0x80)}) {
                std::vector<std::uint8_t> script(1 + c.length, 0x30);
                script[0] = raw;
                EXPECT_EQ(instructionEnd(script, 0), std::optional<std::uint32_t>(1 + c.length))
                    << "opcode byte " << int(raw);
                if (c.length > 0) {
                    script.pop_back();
                    EXPECT_EQ(instructionEnd(script, 0), std::nullopt) << "opcode byte " << int(raw);
                }
            }
        }
    }
}

TEST(QsxOpcodes, VariableWidthLengths) {
    struct Case {
        std::uint8_t opcode;
        std::uint32_t extra;  // bytes behind the variable operand
    };
    const Case cases[] = {{0x1F, 0}, {0x20, 0}, {0x2E, 0}, {0x2F, 0}, {0x14, 1}, {0x3E, 1}, {0x59, 1},
                          {0x1D, 2}, {0x24, 2}, {0x25, 2}, {0x41, 2}, {0x32, 4}};
    for (const Case& c : cases) {
        for (std::uint32_t w : {1u, 2u}) {
            const std::uint8_t raw = static_cast<std::uint8_t>(w == 1 ? c.opcode | 0x80 : c.opcode);
            std::vector<std::uint8_t> script(1 + w + c.extra, 0x30);
            script[0] = raw;
            EXPECT_EQ(instructionEnd(script, 0), std::optional<std::uint32_t>(1 + w + c.extra)) << int(raw);
            script.pop_back();
            EXPECT_EQ(instructionEnd(script, 0), std::nullopt) << int(raw);
        }
    }
}

TEST(QsxOpcodes, ListAndStringLengths) {
    struct Case {
        std::vector<std::uint8_t> script;
        std::optional<std::uint32_t> end;
    };
    const Case cases[] = {
        // LOADSTRING, 1-byte V, list '1' '2' '3'+end.
        {{0x96, 0x05, '1', '2', '3' | 0x80, 0x00}, 5},
        // LOADSTRING, 2-byte V, list with a letter variable ending it.
        {{0x16, 0x05, 0x00, '#', 'c' | 0x80}, 5},
        // LOADSTRING without an end mark runs to the end of the script.
        {{0x96, 0x05, '1', '2'}, 4},
        // PRINTSTRING with a grid value ending the list on its column.
        {{0x3A, '|', '2', '3' | 0x80, 0x2A}, 4},
        // STRCMP_EQ_JMP V L T.
        {{0xA3, 0x00, '1' | 0x80, 0x34, 0x12}, 5},
        // ... whose target does not fit behind the list.
        {{0xA3, 0x00, '1' | 0x80, 0x34}, std::nullopt},
        // ... whose list runs to the end.
        {{0xA3, 0x00, '1', '2', '3'}, std::nullopt},
        // GRID_SWAP: four items, one of them a letter variable.
        {{0x39, '0', '#', 'a', '9', '9', 0x00}, 6},
        // XOR_OBFUSCATE V then masks up to bit 7.
        {{0x9B, 0x00, 0x7F, 0xFF, 0x00}, 4},
        {{0x9B, 0x00, 0x7F}, 3},
        // VIDEO_NAME with escapes: '#' may escape a NUL.
        {{0x26, '#', 0x00, 'x', 0x00, 0x2A}, 5},
        // LOADSCRIPT without escapes stops at the first NUL.
        {{0x3F, '#', 0x00, 'x', 0x00}, 3},
        // A name without a NUL runs to the end of the script.
        {{0x26, 'a', 'b'}, 3},
        // LOADSCRIPT as the last byte: the operand starts at the end.
        {{0x3F}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instructionEnd(c.script, 0), c.end) << "first byte " << int(c.script[0]);
    }
}

TEST(QsxOpcodes, InstructionEndBeyondScriptIsNothing) {
    const std::vector<std::uint8_t> script = {0x00};
    EXPECT_EQ(instructionEnd(script, 1), std::nullopt);
    EXPECT_EQ(instructionEnd(script, 100), std::nullopt);
}

TEST(QsxOpcodes, SkipRules) {
    const std::vector<std::uint8_t> list123 = {'1', '2', '3' | 0x80, 'x'};
    EXPECT_EQ(skipValueList(list123, 0), 3u);
    const std::vector<std::uint8_t> grid = {'|', '2', '3' | 0x80, 'x'};
    EXPECT_EQ(skipValueList(grid, 0), 3u);
    const std::vector<std::uint8_t> letter = {'#', 'a' | 0x80, 'x'};
    EXPECT_EQ(skipValueList(letter, 0), 2u);
    EXPECT_EQ(skipValueList(letter, 7), 7u);  // starts beyond the end: unchanged

    const std::vector<std::uint8_t> escaped = {'#', 0x00, 'x', 0x00};
    EXPECT_EQ(skipString(escaped, 0, true), 4u);
    EXPECT_EQ(skipString(escaped, 0, false), 2u);

    const std::vector<std::uint8_t> hashLast = {'1', '#'};
    const QsxSkip item = skipValueItem(hashLast, 1);
    EXPECT_EQ(item.position, 2u);
    EXPECT_EQ(item.decidingByte, std::optional<std::uint8_t>('#'));
    EXPECT_EQ(skipValueItem(hashLast, 2).position, 2u);
    EXPECT_FALSE(skipValueItem(hashLast, 2).decidingByte.has_value());
}

TEST(QsxOpcodes, NamesAndExecution) {
    std::set<std::string_view> names;
    for (int op = 0; op < 0x80; ++op) {
        const QsxOpcodeInfo& info = qsxOpcodeInfo(static_cast<std::uint8_t>(op));
        if (op < 0x5B) {
            EXPECT_FALSE(info.name.empty()) << op;
            names.insert(info.name);
            EXPECT_EQ(qsxOpcodeByName(info.name), std::optional<std::uint8_t>(op));
        } else {
            EXPECT_TRUE(info.name.empty()) << op;
        }
        const bool notExecuted = (op >= 0x0C && op <= 0x13) || op == 0x30 || op == 0x3B || op == 0x40 || op > 0x4D;
        EXPECT_EQ(info.executed, !notExecuted) << op;
    }
    EXPECT_EQ(names.size(), qsxNamedOpcodeCount);
    EXPECT_EQ(qsxOpcodeName(0x9C), "VIDEO_TRANSITION_REF");
    EXPECT_EQ(qsxOpcodeName(0x3F), "LOADSCRIPT");
    EXPECT_EQ(qsxOpcodeByName("NOPE"), std::nullopt);
    EXPECT_EQ(qsxOpcodeByName(""), std::nullopt);
}

TEST(QsxOpcodes, FormatBytes) {
    const std::vector<std::uint8_t> bytes = {0x09, 0x12, 0x34, 0xAB};
    EXPECT_EQ(formatBytes(bytes), "09 12 34 AB");
    EXPECT_EQ(formatBytes({}), "");
}

}  // namespace
}  // namespace tavrin
