#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "script/microscope_opponent.h"

namespace tavrin {
namespace {

using Cells = std::array<std::uint8_t, microscopeCellCount>;

constexpr std::uint8_t human = '2';     // side 1 as the script writes it
constexpr std::uint8_t computer = 'B';  // side 2
constexpr std::uint8_t wall = 'x';      // blocked under "dos" (any byte above 4)

Cells filled(std::uint8_t b) {
    Cells bytes;
    bytes.fill(b);
    return bytes;
}

// A random source that hands out the given bytes and counts the draws.
struct ScriptedRandom {
    std::deque<std::uint8_t> bytes;
    int draws = 0;
    MicroscopeRandom source() {
        return [this]() -> std::uint8_t {
            ++draws;
            if (bytes.empty()) return 0;
            const std::uint8_t b = bytes.front();
            bytes.pop_front();
            return b;
        };
    }
};

std::vector<int> ringCells(const MicroscopeRing& ring) {
    std::vector<int> cells;
    for (auto c : ring)
        if (c != microscopeBlocked) cells.push_back(c);
    return cells;
}

MicroscopeMove clone(int from, int to) {
    return {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), microscopeClone};
}
MicroscopeMove jump(int from, int to) {
    return {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), microscopeJump};
}

TEST(MicroscopeRings, ListNeighboursAtKingDistanceInAscendingOrder) {
    EXPECT_EQ(ringCells(microscopeRing1(0)), (std::vector<int>{1, 7, 8}));
    EXPECT_EQ(ringCells(microscopeRing2(0)), (std::vector<int>{2, 9, 14, 15, 16}));
    EXPECT_EQ(ringCells(microscopeRing2(24)),
              (std::vector<int>{8, 9, 10, 11, 12, 15, 19, 22, 26, 29, 33, 36, 37, 38, 39, 40}));
    EXPECT_EQ(ringCells(microscopeRing1(24)).size(), 8u);
    // Every row ends with at least one filler byte.
    for (int c = 0; c < microscopeCellCount; ++c) {
        EXPECT_EQ(microscopeRing1(c).back(), microscopeBlocked);
        EXPECT_EQ(microscopeRing2(c).back(), microscopeBlocked);
    }
}

TEST(MicroscopeDepth, FollowsTheTableByModeAndTurn) {
    const int expected[7][3] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}, {3, 2, 2}, {3, 3, 2}, {3, 3, 3}};
    for (int mode = 2; mode <= 8; ++mode)
        for (int t = 0; t < 3; ++t) EXPECT_EQ(microscopeSearchDepth(mode, static_cast<std::uint16_t>(t + 30)), expected[mode - 2][t]);
    EXPECT_EQ(microscopeSearchDepth(0, 1), 0);
    EXPECT_EQ(microscopeSearchDepth(1, 1), 0);
}

TEST(MicroscopeBoardRead, MapsScriptBytesUnderEachPolicy) {
    Cells bytes = filled(0);
    bytes[0] = human;
    bytes[1] = computer;
    bytes[2] = 3;
    bytes[3] = 5;
    bytes[4] = 'x';
    const auto dos = readMicroscopeBoard(bytes, MicroscopePolicy::dos);
    EXPECT_EQ(dos.cells[0], 1);
    EXPECT_EQ(dos.cells[1], 2);
    EXPECT_EQ(dos.cells[2], 3);
    EXPECT_EQ(dos.cells[3], microscopeBlocked);
    EXPECT_EQ(dos.cells[4], microscopeBlocked);
    EXPECT_EQ(dos.counts, (std::array<std::int32_t, 4>{1, 1, 1, 0}));
    const auto win = readMicroscopeBoard(bytes, MicroscopePolicy::windows);
    EXPECT_EQ(win.cells[2], 0);
    EXPECT_EQ(win.cells[3], 0);
    EXPECT_EQ(win.counts, (std::array<std::int32_t, 4>{1, 1, 0, 0}));
}

TEST(MicroscopeBoardOps, ConvertNeighboursChangesOnlyPieces) {
    MicroscopeBoard board;
    board.cells[0] = 1;
    board.cells[1] = microscopeBlocked;
    board.cells[7] = 3;
    board.cells[8] = 0;
    board.countPieces();
    MicroscopeBoard b = board;
    convertNeighbours(b, 8, 2);
    EXPECT_EQ(b.cells[0], 2);
    EXPECT_EQ(b.cells[7], 2);
    EXPECT_EQ(b.cells[1], microscopeBlocked);
    EXPECT_EQ(b.cells[8], 0);
    EXPECT_EQ(b.counts, (std::array<std::int32_t, 4>{0, 2, 0, 0}));
}

TEST(MicroscopeBoardOps, EvaluationIsTwiceTheLeadPlusBonus) {
    MicroscopeBoard board;
    board.cells[0] = 2;
    board.cells[1] = 2;
    board.cells[2] = 1;
    board.countPieces();
    EXPECT_EQ(evaluateBoard(board, 2, 0), 4 * 2 - 2 * 3);
    EXPECT_EQ(evaluateBoard(board, 1, 1), 4 * 1 - 2 * 3 + 1);
    // A jump empties its source; a clone keeps it.
    const auto jumped = applyMove(board, jump(0, 14), 2);
    EXPECT_EQ(jumped.cells[0], 0);
    EXPECT_EQ(jumped.count(2), 2);
    const auto cloned = applyMove(board, clone(1, 8), 2);
    EXPECT_EQ(cloned.cells[1], 2);
    EXPECT_EQ(cloned.cells[2], 2);  // converted
    EXPECT_EQ(cloned.count(2), 4);
    EXPECT_EQ(cloned.count(1), 0);
}

TEST(MicroscopeBoardOps, EmptyNeighboursCountEveryPair) {
    MicroscopeBoard board;
    board.cells[0] = 2;
    board.cells[2] = 2;
    board.countPieces();
    // ring1(0) = 1 7 8, ring1(2) = 1 3 8 9 10: cells 1 and 8 count twice.
    EXPECT_EQ(countEmptyNeighbours(board, 2), 8);
}

TEST(MicroscopeMoves, ClonesOncePerDestinationThenJumps) {
    MicroscopeBoard board;
    board.cells[0] = 2;
    board.cells[1] = 2;
    board.countPieces();
    const auto plain = generateMoves(board, 2, false);
    EXPECT_FALSE(plain.crowded);
    const std::vector<MicroscopeMove> expectedPlain = {
        clone(0, 7), clone(0, 8), clone(1, 2), clone(1, 9),
        jump(0, 2), jump(0, 9), jump(0, 14), jump(0, 15), jump(0, 16),
        jump(1, 3), jump(1, 10), jump(1, 14), jump(1, 15), jump(1, 16), jump(1, 17),
    };
    EXPECT_EQ(plain.moves, expectedPlain);
    const auto deduped = generateMoves(board, 2, true);
    const std::vector<MicroscopeMove> expectedDeduped = {
        clone(0, 7), clone(0, 8), clone(1, 2), clone(1, 9),
        jump(0, 2), jump(0, 9), jump(0, 14), jump(0, 15), jump(0, 16),
        jump(1, 3), jump(1, 10), jump(1, 17),
    };
    EXPECT_EQ(deduped.moves, expectedDeduped);
}

TEST(MicroscopeMoves, CrowdedBoardWalksTheEmptyCells) {
    MicroscopeBoard board;
    board.cells.fill(2);
    board.cells[0] = 0;
    board.cells[10] = 0;
    board.cells[1] = 1;  // the first neighbour of cell 0 is not ours
    board.countPieces();
    const auto list = generateMoves(board, 2, true);
    EXPECT_TRUE(list.crowded);
    // Cell 0: one clone from the first own neighbour (7), jumps from every own ring-2 cell.
    const std::vector<MicroscopeMove> firstGroup = {clone(7, 0), jump(2, 0), jump(9, 0), jump(14, 0), jump(15, 0),
                                                    jump(16, 0)};
    ASSERT_GE(list.moves.size(), firstGroup.size());
    EXPECT_EQ(std::vector<MicroscopeMove>(list.moves.begin(), list.moves.begin() + 6), firstGroup);
    // Cell 10: clone from 2, then jumps from ring2(10) minus cell 1 (side 1).
    EXPECT_EQ(list.moves[6], clone(2, 10));
    EXPECT_EQ(list.moves.size(), 6u + 1u + 10u);
    for (std::size_t i = 7; i < list.moves.size(); ++i) {
        EXPECT_EQ(list.moves[i].kind, microscopeJump);
        EXPECT_EQ(list.moves[i].to, 10);
    }
}

// A small walled board (dos): computer at 0, human at 2, empty 1 and 7.
Cells smallContest() {
    Cells bytes = filled(wall);
    bytes[0] = computer;
    bytes[1] = 0;
    bytes[2] = human;
    bytes[7] = 0;
    return bytes;
}

TEST(MicroscopeSearch, NextSideStepsOnFromTheLastMover) {
    // Golden case for the side order: after the root side (2) moved, the search
    // looks at 3, 4, 1 and only then 2 again. Here side 1 answers by cloning into
    // cell 1 and converting both computer pieces (value -7 for side 2); had side 2
    // moved again it would have captured the human piece instead (value 7).
    auto board = readMicroscopeBoard(smallContest(), MicroscopePolicy::dos);
    const auto afterRoot = applyMove(board, clone(0, 7), 2);
    EXPECT_EQ(searchValue(afterRoot, 2, 2, 1, 9, 1), -7);
    // When only the last mover has pieces it moves again.
    const auto captured = applyMove(board, clone(0, 1), 2);
    EXPECT_EQ(captured.count(1), 0);
    EXPECT_EQ(searchValue(captured, 2, 2, 1, -127, 1), 9);
}

TEST(MicroscopeSearch, CrowdedReplyIsValuedFromTheRootSide) {
    // Side 2 fills the board but for cell 0 (empty) and cells 1 and 2 (side 1).
    // Side 1 answers with clone 1->0 (converting 7 and 8: 4*44 - 2*49 = 78) or
    // jump 2->0 (4*44 - 2*48 = 80); the opponent level keeps the minimum.
    MicroscopeBoard board;
    board.cells.fill(2);
    board.cells[0] = 0;
    board.cells[1] = 1;
    board.cells[2] = 1;
    board.countPieces();
    const auto replies = generateMoves(board, 1, true);
    EXPECT_TRUE(replies.crowded);
    EXPECT_EQ(replies.moves, (std::vector<MicroscopeMove>{clone(1, 0), jump(2, 0)}));
    EXPECT_EQ(searchValue(board, 2, 2, 1, -127, 0), 78);
}

TEST(MicroscopeSearch, OpponentLevelsAreCutAgainstTheRootCutoff) {
    // Side 1 (cells 1, 7, 16) replies on a crowded board with empties 0 and 24:
    // clone 1->0 (76 for side 2), jump 16->0 (78), clone 16->24 (52, seven
    // conversions). The opponent level stops at the first value below the cutoff.
    MicroscopeBoard board;
    board.cells.fill(2);
    board.cells[0] = 0;
    board.cells[24] = 0;
    for (int c : {1, 7, 16}) board.cells[static_cast<std::size_t>(c)] = 1;
    board.countPieces();
    EXPECT_EQ(generateMoves(board, 1, true).moves,
              (std::vector<MicroscopeMove>{clone(1, 0), jump(16, 0), clone(16, 24)}));
    EXPECT_EQ(searchValue(board, 2, 2, 1, -127, 0), 52);  // no cut: the minimum
    EXPECT_EQ(searchValue(board, 2, 2, 1, 77, 0), 76);    // cut at the first reply
    EXPECT_EQ(searchValue(board, 2, 2, 1, 60, 0), 52);    // cut only at the third
}

TEST(MicroscopeSearch, PlainAndOrderedRootsPreferTheCapture) {
    auto board = readMicroscopeBoard(smallContest(), MicroscopePolicy::dos);
    EXPECT_EQ(bestMovesPlain(board, 2, 0), (std::vector<MicroscopeMove>{clone(0, 1)}));
    EXPECT_EQ(bestMovesPlain(board, 2, 1), (std::vector<MicroscopeMove>{clone(0, 1)}));
    const auto ordered = orderRootMoves(board, 2);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].move, clone(0, 1));
    EXPECT_EQ(ordered[0].score, 9);
    EXPECT_EQ(ordered[1].move, clone(0, 7));
    EXPECT_EQ(ordered[1].score, -7);
    EXPECT_EQ(bestMovesOrdered(board, 2, 2, ordered), (std::vector<MicroscopeMove>{clone(0, 1)}));
}

TEST(MicroscopeSearch, RootKeepsTiesInGenerationOrderAndSkipsNeutralJumps) {
    Cells bytes = filled(0);
    bytes[0] = computer;
    auto board = readMicroscopeBoard(bytes, MicroscopePolicy::windows);
    EXPECT_EQ(bestMovesPlain(board, 2, 0), (std::vector<MicroscopeMove>{clone(0, 1), clone(0, 7), clone(0, 8)}));
    // Only side-2 pieces: the depth drops to 0, so a deep search gives the same ties.
    EXPECT_EQ(bestMovesPlain(board, 2, 3), (std::vector<MicroscopeMove>{clone(0, 1), clone(0, 7), clone(0, 8)}));
    // With no clone possible the first jump is kept even though it gains nothing.
    Cells walled = filled(wall);
    walled[0] = computer;
    walled[2] = 0;
    walled[14] = 0;
    auto jumpsOnly = readMicroscopeBoard(walled, MicroscopePolicy::dos);
    EXPECT_EQ(bestMovesPlain(jumpsOnly, 2, 0), (std::vector<MicroscopeMove>{jump(0, 2)}));
}

TEST(MicroscopeOpponent, LoneCornerPieceUnderWindowsClonesRight) {
    Cells bytes = filled(0);
    bytes[0] = computer;
    MicroscopeState state;
    const auto result = microscopeOpponent(state, bytes, 0, {}, MicroscopePolicy::windows);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result.value().has_value());
    EXPECT_EQ(*result.value(), clone(0, 1));
    EXPECT_EQ(state.turns, 1);
}

TEST(MicroscopeOpponent, DosPicksAmongTiesByRandomByte) {
    Cells bytes = filled(0);
    bytes[0] = computer;
    struct Case {
        std::uint8_t mode;
        std::uint8_t draw;
        MicroscopeMove expected;
    };
    // Mode 0: three tied clones. Mode 1 filters by empty neighbours afterwards:
    // cloning into cell 8 leaves 9 empty neighbours, the other two 6, so two remain.
    const Case cases[] = {
        {0, 0, clone(0, 1)}, {0, 4, clone(0, 7)}, {0, 2, clone(0, 8)},
        {1, 2, clone(0, 1)}, {1, 3, clone(0, 7)},
    };
    for (const auto& c : cases) {
        ScriptedRandom random{{c.draw}};
        MicroscopeState state;
        const auto result = microscopeOpponent(state, bytes, c.mode, random.source(), MicroscopePolicy::dos);
        ASSERT_TRUE(result.ok());
        ASSERT_TRUE(result.value().has_value());
        EXPECT_EQ(*result.value(), c.expected) << int(c.mode) << " " << int(c.draw);
        EXPECT_EQ(random.draws, 1);  // one source only: no second draw
    }
}

TEST(MicroscopeOpponent, DosRedrawsTheCloneSource) {
    Cells bytes = filled(wall);
    bytes[0] = computer;
    bytes[1] = 0;
    bytes[2] = computer;
    for (auto [second, from] : {std::pair{3, 2}, std::pair{4, 0}}) {
        ScriptedRandom random{{5, static_cast<std::uint8_t>(second)}};
        MicroscopeState state;
        const auto result = microscopeOpponent(state, bytes, 0, random.source(), MicroscopePolicy::dos);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(*result.value(), clone(from, 1));
        EXPECT_EQ(random.draws, 2);
    }
}

TEST(MicroscopeOpponent, ErrorsLeaveTheStateAlone) {
    Cells bytes = filled(0);
    bytes[0] = computer;
    MicroscopeState state;
    state.turns = 7;
    auto result = microscopeOpponent(state, bytes, 9, {}, MicroscopePolicy::windows);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Microscope search mode is outside the recovered 0..8 strategy table");
    EXPECT_EQ(state.turns, 7);
    result = microscopeOpponent(state, bytes, 0, {}, MicroscopePolicy::dos);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Microscope search requires a random-byte source");
    EXPECT_EQ(state.turns, 7);
}

TEST(MicroscopeOpponent, NoComputerPieceMeansNoMoveButCountsTheTurn) {
    Cells bytes = filled(0);
    bytes[5] = human;
    MicroscopeState state;
    const auto result = microscopeOpponent(state, bytes, 4, {}, MicroscopePolicy::windows);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.value().has_value());
    EXPECT_EQ(state.turns, 1);
}

TEST(MicroscopeOpponent, TurnCounterWrapsAndDrivesTheDepth) {
    MicroscopeState state;
    state.turns = 0xFFFF;
    Cells bytes = smallContest();
    ScriptedRandom random{{0, 0, 0}};
    const auto result = microscopeOpponent(state, bytes, 8, random.source(), MicroscopePolicy::dos);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(state.turns, 0);
    EXPECT_EQ(*result.value(), clone(0, 1));
}

}  // namespace
}  // namespace tavrin
