#include <gtest/gtest.h>

#include <random>
#include <set>

#include "script/qsx_opcodes.h"
#include "support/qsx_script.h"
#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sample operand bytes of each kind; the variant picks among a few shapes so
// that lists, names and variable widths vary across the script.
void appendOperand(Bytes& out, QsxOperandKind kind, bool flag, int variant) {
    switch (kind) {
        case QsxOperandKind::byte: out.push_back(static_cast<std::uint8_t>(0x5A + variant)); break;
        case QsxOperandKind::word: out.insert(out.end(), {0x34, static_cast<std::uint8_t>(0x12 + variant)}); break;
        case QsxOperandKind::dec: out.insert(out.end(), {0x40, 0x01}); break;
        case QsxOperandKind::var:
            if (flag) out.push_back(0x07);
            else out.insert(out.end(), {0x07, 0x01});
            break;
        case QsxOperandKind::target: out.insert(out.end(), {static_cast<std::uint8_t>(variant), 0x00}); break;
        case QsxOperandKind::ref: out.insert(out.end(), {0x02, static_cast<std::uint8_t>(0x04 * variant)}); break;
        case QsxOperandKind::ref32: out.insert(out.end(), {0x78, 0x56, 0x34, 0x12}); break;
        case QsxOperandKind::values:
            if (variant % 2 == 0) out.insert(out.end(), {'1', '#', 'b', '|', '#', 'c', '2', '3' | 0x80});
            else out.insert(out.end(), {'|' | 0x80, '4', '5' | 0x80});
            break;
        case QsxOperandKind::xorBytes: out.insert(out.end(), {0x12, 0x7F, 0x80}); break;
        case QsxOperandKind::name: out.insert(out.end(), {'M', 'U', '#', 'a', '|', '1', '2', 0x09, 0xE9, 0x00}); break;
        case QsxOperandKind::filename: out.insert(out.end(), {'a', 't', '.', 'q', 's', 'x', 0x00}); break;
        case QsxOperandKind::token:
            if (variant % 2 == 0) out.insert(out.end(), {'#', 'c'});
            else out.push_back('7');
            break;
    }
}

Bytes instructionOf(std::uint8_t opcode, bool flag, int variant) {
    Bytes out = {static_cast<std::uint8_t>(opcode | (flag ? 0x80 : 0x00))};
    const QsxOpcodeInfo& info = qsxOpcodeInfo(opcode);
    for (std::size_t i = 0; i < info.operandCount; ++i) appendOperand(out, info.operands[i].kind, flag, variant);
    return out;
}

// Every named opcode, with and without the flag bit, in a few operand shapes.
Bytes everyOpcodeScript() {
    Bytes script;
    for (int variant = 0; variant < 3; ++variant) {
        for (std::uint8_t opcode = 0; opcode < qsxNamedOpcodeCount; ++opcode) {
            for (const bool flag : {false, true}) {
                const Bytes one = instructionOf(opcode, flag, variant);
                script.insert(script.end(), one.begin(), one.end());
            }
        }
    }
    return script;
}

void expectRoundTrip(const Bytes& script, int convention) {
    const QsxAnalysis first = analyseQsxBytes(script, "ROUND.QSX", {}, convention);
    const std::string listing = writeQsxListing(first);
    const Bytes assembled = assembleQsxListing(listing);
    ASSERT_EQ(assembled, script);
    const QsxAnalysis second = analyseQsxBytes(assembled, "ROUND.QSX", {}, convention);
    EXPECT_EQ(writeQsxListing(second), listing);
}

TEST(QsxRoundTrip, EveryOpcodeListsAndAssemblesBackToTheSameBytes) {
    const Bytes script = everyOpcodeScript();
    const QsxAnalysis analysis = analyseQsxBytes(script, "ALL.QSX", {}, 0);
    std::set<std::uint8_t> seen;
    std::size_t covered = 0;
    for (const QsxInstruction& instruction : analysis.instructions) {
        seen.insert(instruction.opcode);
        EXPECT_EQ(instruction.name, qsxOpcodeName(instruction.opcode));
        // The analyser and the interpreter agree on every instruction's length.
        const std::optional<std::uint32_t> end = instructionEnd(script, instruction.address);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(*end - instruction.address, instruction.bytes.size()) << instruction.name;
        covered += instruction.bytes.size();
    }
    EXPECT_EQ(seen.size(), qsxNamedOpcodeCount);
    EXPECT_EQ(covered, script.size());
    expectRoundTrip(script, 0);
    expectRoundTrip(script, 1);
}

TEST(QsxRoundTrip, GeneratedScriptsOfRandomInstructionsRoundTrip) {
    std::mt19937 random(20261120);
    for (int round = 0; round < 40; ++round) {
        Bytes script;
        const int count = 1 + static_cast<int>(random() % 200);
        for (int i = 0; i < count; ++i) {
            const auto opcode = static_cast<std::uint8_t>(random() % qsxNamedOpcodeCount);
            const Bytes one = instructionOf(opcode, random() % 2 == 0, static_cast<int>(random() % 3));
            script.insert(script.end(), one.begin(), one.end());
        }
        SCOPED_TRACE(round);
        expectRoundTrip(script, static_cast<int>(round % 2));
    }
}

TEST(QsxRoundTrip, HandWrittenListingAssemblesToPredictedBytes) {
    const Bytes script = testing::assembleListing(
        "; ROOM.QSX\r\n"
        "; hotspot_convention=dos (inclusive accepted pixel extents)\r\n"
        "\r\n"
        "0000  09 12 34                               VIDEOREF                      ref=0x3412\r\n"
        "0003  A4 05 07 00                            MOV                           dst=v[0x005], src=0x0007\r\n"
        "0007  16 20 00 31 32 B3                      LOADSTRING\r\n"
        "000D  26 6D 75 00                            VIDEO_NAME name=\"mu\"\r\n"
        "0011  0B\r\n"
        "0012  0E 00 00 ; rect=(0,80)-(63,399), cursor=2\r\n"
        "0015  13\r\n");
    const Bytes expected = {0x09, 0x12, 0x34, 0xA4, 0x05, 0x07, 0x00, 0x16, 0x20, 0x00, 0x31, 0x32, 0xB3,
                            0x26, 0x6D, 0x75, 0x00, 0x0B, 0x0E, 0x00, 0x00, 0x13};
    EXPECT_EQ(script, expected);
    const QsxAnalysis analysis = analyseQsxBytes(script, "ROOM.QSX", {}, 0);
    ASSERT_EQ(analysis.instructions.size(), 7u);
    EXPECT_EQ(analysis.instructions[1].operandText, "dst=v[0x005], src=0x0007");
    EXPECT_EQ(analysis.instructions[2].operandText, "dst=v[0x020], values=[1, 2, 3]");
    EXPECT_EQ(analysis.instructions[3].videoName, "mu");
    ASSERT_EQ(analysis.inputLoops.size(), 1u);
}

}  // namespace
}  // namespace tavrin
