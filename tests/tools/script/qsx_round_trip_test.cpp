#include <gtest/gtest.h>

#include <deque>
#include <map>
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

namespace tavrin {
namespace {

// The scene candidates as the plain first-in, first-out work-list computes
// them, straight from the instructions' targets, fall-through and loops.
std::vector<std::vector<std::uint16_t>> candidatesByWorkList(const QsxAnalysis& a) {
    const std::size_t count = a.instructions.size();
    std::map<std::uint16_t, std::size_t> position;
    for (std::size_t i = 0; i < count; ++i) position[a.instructions[i].address] = i;
    std::vector<std::set<std::size_t>> successors(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (a.instructions[i].fallsThrough && i + 1 < count) successors[i].insert(i + 1);
        for (const std::uint16_t t : a.instructions[i].jumpTargets) {
            if (position.count(t)) successors[i].insert(position[t]);
        }
    }
    for (const QsxInputLoop& loop : a.inputLoops) successors[position[loop.end]].insert(position[loop.address]);

    std::vector<std::set<std::size_t>> in(count);
    std::vector<char> queued(count, 0), visited(count, 0);
    std::deque<std::size_t> queue;
    if (count != 0) {
        queue.push_back(0);
        queued[0] = visited[0] = 1;
    }
    while (!queue.empty()) {
        const std::size_t n = queue.front();
        queue.pop_front();
        queued[n] = 0;
        const std::set<std::size_t> out = a.instructions[n].selectsVideo() ? std::set<std::size_t>{n} : in[n];
        for (const std::size_t m : successors[n]) {
            const std::size_t before = in[m].size();
            in[m].insert(out.begin(), out.end());
            if ((in[m].size() != before || !visited[m]) && !queued[m]) {
                queue.push_back(m);
                queued[m] = 1;
            }
            visited[m] = 1;
        }
    }
    std::vector<std::vector<std::uint16_t>> result;
    for (const QsxInputLoop& loop : a.inputLoops) {
        std::vector<std::uint16_t> addresses;
        for (const std::size_t s : in[position[loop.address]]) addresses.push_back(a.instructions[s].address);
        result.push_back(addresses);
    }
    return result;
}

TEST(QsxSceneCandidates, AgreeWithTheWorkListOnRandomControlFlow) {
    std::mt19937 random(7);
    // Instruction shapes: bytes with a target placeholder at offset `at` (0 for none).
    struct Shape {
        Bytes bytes;
        std::size_t at;
    };
    const Shape shapes[] = {
        {{0x09, 0x01, 0x00}, 0},        {{0x1C, 0x02, 0x08}, 0},       {{0x26, 'k', 0x00}, 0},
        {{0x00}, 0},                    {{0x00}, 0},                   {{0x15, 0, 0}, 1},
        {{0x18, 0, 0}, 1},              {{0x17, 0x00}, 0},             {{0x0C, 0x31, 0, 0}, 2},
        {{0x0E, 0, 0}, 1},              {{0x2C, 0, 0, 0x01}, 1},       {{0x0B}, 0},
        {{0x13}, 0},                    {{0x2A}, 0},                   {{0x1A, 0x05, 0x00, 0xB1, 0, 0}, 4},
    };
    std::size_t mergedLoops = 0;  // loops with two or more candidates
    for (int round = 0; round < 300; ++round) {
        const std::size_t count = 1 + random() % 60;
        std::vector<const Shape*> chosen;
        std::vector<std::uint16_t> addresses;
        std::size_t size = 0;
        for (std::size_t i = 0; i < count; ++i) {
            chosen.push_back(&shapes[random() % std::size(shapes)]);
            addresses.push_back(static_cast<std::uint16_t>(size));
            size += chosen.back()->bytes.size();
        }
        Bytes script;
        for (const Shape* shape : chosen) {
            Bytes one = shape->bytes;
            if (shape->at != 0) {
                // Mostly instruction addresses, sometimes the middle of one or zero.
                std::uint16_t target = addresses[random() % count];
                if (random() % 8 == 0) target = static_cast<std::uint16_t>(random() % (size + 4));
                one[shape->at] = static_cast<std::uint8_t>(target & 0xFF);
                one[shape->at + 1] = static_cast<std::uint8_t>(target >> 8);
            }
            script.insert(script.end(), one.begin(), one.end());
        }
        SCOPED_TRACE(round);
        const QsxAnalysis analysis = analyseQsxBytes(script, "FLOW.QSX", {}, 0);
        const std::vector<std::vector<std::uint16_t>> expected = candidatesByWorkList(analysis);
        ASSERT_EQ(analysis.inputLoops.size(), expected.size());
        for (std::size_t l = 0; l < expected.size(); ++l) {
            std::vector<std::uint16_t> got;
            for (const SceneCandidate& c : analysis.inputLoops[l].candidates) got.push_back(c.address);
            EXPECT_EQ(got, expected[l]) << "loop " << l;
            if (got.size() >= 2) ++mergedLoops;
        }
    }
    EXPECT_GT(mergedLoops, 20u);
}

TEST(QsxSceneCandidates, ManyVideosMeetingOnALongChainStayCheap) {
    // 6000 pairs of VIDEOREF and CALL into one long run of NOPs ending in a loop:
    // every video reaches the loop. A work-list would walk the chain per video.
    Bytes script;
    const std::size_t pairs = 6000;
    const std::size_t chainStart = pairs * 6 + 1;
    for (std::size_t i = 0; i < pairs; ++i) {
        script.insert(script.end(), {0x09, static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8 & 3),
                                     0x18, static_cast<std::uint8_t>(chainStart & 0xFF),
                                     static_cast<std::uint8_t>(chainStart >> 8)});
    }
    script.push_back(0x2A);
    script.resize(script.size() + 29000, 0x00);
    script.insert(script.end(), {0x0B, 0x13, 0x2A});
    const QsxAnalysis analysis = analyseQsxBytes(script, "CHAIN.QSX", {}, 0);
    ASSERT_EQ(analysis.inputLoops.size(), 1u);
    EXPECT_EQ(analysis.inputLoops[0].candidates.size(), pairs);
    EXPECT_EQ(analysis.inputLoops[0].candidates.front().address, 0u);
    EXPECT_EQ(analysis.inputLoops[0].candidates.back().address, (pairs - 1) * 6);
}

}  // namespace
}  // namespace tavrin
