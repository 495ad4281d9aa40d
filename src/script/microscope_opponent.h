#pragma once
// The computer opponent of the microscope board puzzle: a four-side infection
// game on a 7x7 board, the computer always playing side 2. The script keeps the
// board in 49 variables and asks for a move with GAMELOGIC; this module works on
// those 49 bytes and a random-byte source only, so it has no tie to the runtime.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"

namespace tavrin {

inline constexpr int microscopeCellCount = 49;
inline constexpr std::uint8_t microscopeBlocked = 0xFF;

enum class MicroscopePolicy : int { dos = 0, windows = 1 };

// Persistent opponent state kept by the script runtime.
struct MicroscopeState {
    std::uint16_t turns = 0;    // GAMELOGIC calls so far, wrapping at 65536
    std::uint8_t scratch = 0;  // cleared at every call, nothing else reads it
};

inline constexpr std::uint8_t microscopeClone = 1;  // the source stays
inline constexpr std::uint8_t microscopeJump = 2;   // the source is emptied

struct MicroscopeMove {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::uint8_t kind = microscopeClone;
    friend bool operator==(const MicroscopeMove&, const MicroscopeMove&) = default;
};

struct MicroscopeBoard {
    std::array<std::uint8_t, microscopeCellCount> cells{};  // 0 empty, 1-4 a side, 0xFF blocked
    std::array<std::int32_t, 4> counts{};                   // pieces of sides 1-4

    void countPieces();
    std::int32_t count(int side) const { return counts[static_cast<std::size_t>(side - 1)]; }
    std::int32_t total() const { return counts[0] + counts[1] + counts[2] + counts[3]; }
};

struct MoveList {
    std::vector<MicroscopeMove> moves;
    bool crowded = false;  // the side has at least as many pieces as there are cells without one
};

struct ScoredMove {
    MicroscopeMove move;
    std::int32_t score = 0;
};

// One byte per call (the runtime hands out the low 8 bits of nextRandom).
using MicroscopeRandom = std::function<std::uint8_t()>;

// Cells at king distance 1 and exactly 2, ascending, each row padded with 0xFF.
using MicroscopeRing = std::array<std::uint8_t, 17>;
const MicroscopeRing& microscopeRing1(int cell);
const MicroscopeRing& microscopeRing2(int cell);

// Search depth for a mode 2..8 and a turn counter.
int microscopeSearchDepth(int mode, std::uint16_t turns);

// The board operations, exposed for tests.
int evaluateBoard(const MicroscopeBoard& board, int side, int bonus);
MicroscopeBoard applyMove(const MicroscopeBoard& board, const MicroscopeMove& move, int side);
void convertNeighbours(MicroscopeBoard& board, int cell, int side);
int scoreMove(const MicroscopeBoard& board, const MicroscopeMove& move, int valueSide, int moveSide, int bonus);
int countEmptyNeighbours(const MicroscopeBoard& board, int side);
MoveList generateMoves(const MicroscopeBoard& board, int side, bool dedupeJumps);
int searchValue(const MicroscopeBoard& board, int rootSide, int lastSide, int depth, int cutoff, int bonus);
std::vector<MicroscopeMove> bestMovesPlain(const MicroscopeBoard& board, int side, int depth);
std::vector<ScoredMove> orderRootMoves(const MicroscopeBoard& board, int side);
std::vector<MicroscopeMove> bestMovesOrdered(const MicroscopeBoard& board, int side, int depth,
                                             const std::vector<ScoredMove>& ordered);
MicroscopeMove pickMove(const MicroscopeBoard& board, int side, const std::vector<MicroscopeMove>& candidates,
                        bool filter, const MicroscopeRandom& random, MicroscopePolicy policy);

// Reads the 49 board bytes the way the script writes them.
MicroscopeBoard readMicroscopeBoard(std::span<const std::uint8_t, microscopeCellCount> bytes,
                                    MicroscopePolicy policy);

// The computer's move for side 2, or no move when it cannot move. Fails only for
// a mode above 8 or a missing random source under "dos"; a failure leaves the
// state untouched.
Result<std::optional<MicroscopeMove>> microscopeOpponent(MicroscopeState& state,
                                                         std::span<const std::uint8_t, microscopeCellCount> board,
                                                         std::uint8_t mode, const MicroscopeRandom& random,
                                                         MicroscopePolicy policy);

}  // namespace tavrin
