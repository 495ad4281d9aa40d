#include "script/microscope_opponent.h"

#include <algorithm>
#include <cstdlib>

namespace tavrin {
namespace {

struct RingTables {
    std::array<MicroscopeRing, microscopeCellCount> ring1{};
    std::array<MicroscopeRing, microscopeCellCount> ring2{};
};

constexpr RingTables buildRings() {
    RingTables t{};
    for (int cell = 0; cell < microscopeCellCount; ++cell) {
        auto& r1 = t.ring1[static_cast<std::size_t>(cell)];
        auto& r2 = t.ring2[static_cast<std::size_t>(cell)];
        for (auto& b : r1) b = microscopeBlocked;
        for (auto& b : r2) b = microscopeBlocked;
        std::size_t n1 = 0, n2 = 0;
        const int row = cell / 7, column = cell % 7;
        for (int other = 0; other < microscopeCellCount; ++other) {
            const int dr = other / 7 - row, dc = other % 7 - column;
            const int distance = std::max(dr < 0 ? -dr : dr, dc < 0 ? -dc : dc);
            if (distance == 1) r1[n1++] = static_cast<std::uint8_t>(other);
            if (distance == 2) r2[n2++] = static_cast<std::uint8_t>(other);
        }
    }
    return t;
}

constexpr RingTables rings = buildRings();

// Rows are mode - 2, columns turns mod 3.
constexpr int searchDepths[7][3] = {
    {1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}, {3, 2, 2}, {3, 3, 2}, {3, 3, 3},
};

bool isPiece(std::uint8_t cell) { return cell >= 1 && cell <= 4; }

int nextSide(int side) { return side == 4 ? 1 : side + 1; }

template <class F>
void forRing(const MicroscopeRing& ring, F&& f) {
    for (std::uint8_t n : ring) {
        if (n == microscopeBlocked) break;
        f(n);
    }
}

}  // namespace

const MicroscopeRing& microscopeRing1(int cell) { return rings.ring1.at(static_cast<std::size_t>(cell)); }
const MicroscopeRing& microscopeRing2(int cell) { return rings.ring2.at(static_cast<std::size_t>(cell)); }

int microscopeSearchDepth(int mode, std::uint16_t turns) {
    if (mode < 2 || mode > 8) return 0;
    return searchDepths[mode - 2][turns % 3];
}

void MicroscopeBoard::countPieces() {
    counts = {};
    for (std::uint8_t c : cells)
        if (isPiece(c)) ++counts[c - 1u];
}

int evaluateBoard(const MicroscopeBoard& board, int side, int bonus) {
    // Twice the side's lead over all others; the game keeps it in a signed byte.
    return static_cast<std::int8_t>(4 * board.count(side) - 2 * board.total() + bonus);
}

void convertNeighbours(MicroscopeBoard& board, int cell, int side) {
    forRing(microscopeRing1(cell), [&](std::uint8_t n) {
        const std::uint8_t old = board.cells[n];
        if (!isPiece(old)) return;
        --board.counts[old - 1u];
        ++board.counts[static_cast<std::size_t>(side - 1)];
        board.cells[n] = static_cast<std::uint8_t>(side);
    });
}

MicroscopeBoard applyMove(const MicroscopeBoard& board, const MicroscopeMove& move, int side) {
    MicroscopeBoard next = board;
    next.cells[move.to] = static_cast<std::uint8_t>(side);
    ++next.counts[static_cast<std::size_t>(side - 1)];
    if (move.kind == microscopeJump) {
        next.cells[move.from] = 0;
        --next.counts[static_cast<std::size_t>(side - 1)];
    }
    convertNeighbours(next, move.to, side);
    return next;
}

int scoreMove(const MicroscopeBoard& board, const MicroscopeMove& move, int valueSide, int moveSide, int bonus) {
    return evaluateBoard(applyMove(board, move, moveSide), valueSide, bonus);
}

int countEmptyNeighbours(const MicroscopeBoard& board, int side) {
    int count = 0;
    for (int c = 0; c < microscopeCellCount; ++c) {
        if (board.cells[static_cast<std::size_t>(c)] != side) continue;
        forRing(microscopeRing1(c), [&](std::uint8_t n) {
            if (board.cells[n] == 0) ++count;
        });
    }
    return count;
}

MoveList generateMoves(const MicroscopeBoard& board, int side, bool dedupeJumps) {
    MoveList list;
    const int empties = microscopeCellCount - board.total();
    list.crowded = board.count(side) >= empties;
    const auto holdsSide = [&](int c) { return board.cells[static_cast<std::size_t>(c)] == side; };
    const auto isEmpty = [&](int c) { return board.cells[static_cast<std::size_t>(c)] == 0; };
    const auto add = [&](int from, int to, std::uint8_t kind) {
        list.moves.push_back({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), kind});
    };

    if (!list.crowded) {
        std::array<bool, microscopeCellCount> taken{};
        for (int c = 0; c < microscopeCellCount; ++c) {
            if (!holdsSide(c)) continue;
            forRing(microscopeRing1(c), [&](std::uint8_t n) {
                if (isEmpty(n) && !taken[n]) {
                    taken[n] = true;
                    add(c, n, microscopeClone);
                }
            });
        }
        taken = {};
        for (int c = 0; c < microscopeCellCount; ++c) {
            if (!holdsSide(c)) continue;
            forRing(microscopeRing2(c), [&](std::uint8_t n) {
                if (isEmpty(n) && (!dedupeJumps || !taken[n])) {
                    taken[n] = true;
                    add(c, n, microscopeJump);
                }
            });
        }
        return list;
    }

    // Crowded: walk the few empty cells instead of the many pieces.
    for (int e = 0; e < microscopeCellCount; ++e) {
        if (!isEmpty(e)) continue;
        for (std::uint8_t n : microscopeRing1(e)) {
            if (n == microscopeBlocked) break;
            if (holdsSide(n)) {
                add(n, e, microscopeClone);
                break;
            }
        }
        forRing(microscopeRing2(e), [&](std::uint8_t n) {
            if (holdsSide(n)) add(n, e, microscopeJump);
        });
    }
    return list;
}

// The side to move after `lastSide` is found by stepping on from it: the first
// step reaches the side after lastSide (4 wraps to 1), the fourth step comes back
// to lastSide itself. So lastSide moves again only when no other side can move.
int searchValue(const MicroscopeBoard& board, int rootSide, int lastSide, int depth, int cutoff, int bonus) {
    int mover = 0;
    MoveList list;
    int side = lastSide;
    for (int step = 0; step < 4; ++step) {
        side = nextSide(side);
        if (board.count(side) <= 0) continue;
        list = generateMoves(board, side, depth == 1);
        if (!list.moves.empty()) {
            mover = side;
            break;
        }
    }
    if (mover == 0) return evaluateBoard(board, rootSide, bonus);

    const int childDepth = depth - 1;
    const auto valueOf = [&](const MicroscopeMove& m) {
        if (childDepth <= 0) return scoreMove(board, m, rootSide, mover, bonus);
        return searchValue(applyMove(board, m, mover), rootSide, mover, childDepth, cutoff, bonus);
    };
    const bool opponentMoves = mover != rootSide;

    int best = valueOf(list.moves.front());
    if (opponentMoves && best < cutoff) return best;

    const int baseline = evaluateBoard(board, rootSide, bonus);
    const auto& moves = list.moves;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const MicroscopeMove& m = moves[i];
        // A jump that changes nothing for the root side is passed over entirely:
        // it is not valued and does not start the same-destination skip below.
        // (Jumps to one destination all give the same position counts, since
        // the emptied source is never next to the destination; so either way
        // the value is the same and the skip only saves work.)
        if (m.kind == microscopeJump && scoreMove(board, m, rootSide, mover, bonus) == baseline) continue;
        const int v = valueOf(m);
        best = opponentMoves ? std::min(best, v) : std::max(best, v);
        if (opponentMoves && best < cutoff) return best;
        if (childDepth == 0 && list.crowded && m.kind == microscopeJump) {
            while (i + 1 < moves.size() && moves[i + 1].kind == microscopeJump && moves[i + 1].to == m.to) ++i;
        }
    }
    return best;
}

namespace {

bool onlySidePieces(const MicroscopeBoard& board, int side) { return board.count(side) == board.total(); }

int cloneBonus(const MicroscopeMove& m) { return m.kind == microscopeClone ? 1 : 0; }

// Shared by both root searches: keeps every move of the best value, in order.
template <class Moves, class GetMove>
std::vector<MicroscopeMove> bestOf(const MicroscopeBoard& board, int side, int depth, const Moves& moves,
                                   GetMove getMove, bool skipNeutralJumps) {
    std::vector<MicroscopeMove> candidates;
    if (onlySidePieces(board, side)) depth = 0;
    int best = -127;
    const int baseline = evaluateBoard(board, side, 0);
    bool first = true;
    for (const auto& item : moves) {
        const MicroscopeMove& m = getMove(item);
        const bool isFirst = first;
        first = false;
        if (skipNeutralJumps && !isFirst && m.kind == microscopeJump && scoreMove(board, m, side, side, 0) == baseline)
            continue;
        const int bonus = cloneBonus(m);
        const int v = depth < 1 ? scoreMove(board, m, side, side, bonus)
                                : searchValue(applyMove(board, m, side), side, side, depth, best, bonus);
        if (candidates.empty() || v > best) {
            best = v;
            candidates.assign(1, m);
        } else if (v == best) {
            candidates.push_back(m);
        }
    }
    return candidates;
}

}  // namespace

std::vector<MicroscopeMove> bestMovesPlain(const MicroscopeBoard& board, int side, int depth) {
    const MoveList list = generateMoves(board, side, false);
    if (list.moves.empty()) return {};
    return bestOf(board, side, depth, list.moves, [](const MicroscopeMove& m) -> const MicroscopeMove& { return m; },
                  true);
}

std::vector<ScoredMove> orderRootMoves(const MicroscopeBoard& board, int side) {
    const MoveList list = generateMoves(board, side, false);
    const bool contested = !onlySidePieces(board, side);
    int best = -127;
    const int baseline = evaluateBoard(board, side, 0);
    std::vector<ScoredMove> ordered;
    for (std::size_t i = 0; i < list.moves.size(); ++i) {
        const MicroscopeMove& m = list.moves[i];
        if (i != 0 && m.kind == microscopeJump && scoreMove(board, m, side, side, 0) == baseline) continue;
        const int bonus = cloneBonus(m);
        const int score = contested ? searchValue(applyMove(board, m, side), side, side, 1, best, bonus)
                                    : scoreMove(board, m, side, side, bonus);
        const auto at = std::find_if(ordered.begin(), ordered.end(), [&](const ScoredMove& s) { return s.score < score; });
        ordered.insert(at, ScoredMove{m, score});
        best = std::max(best, score);
    }
    return ordered;
}

std::vector<MicroscopeMove> bestMovesOrdered(const MicroscopeBoard& board, int side, int depth,
                                             const std::vector<ScoredMove>& ordered) {
    return bestOf(board, side, depth, ordered, [](const ScoredMove& s) -> const MicroscopeMove& { return s.move; },
                  false);
}

MicroscopeMove pickMove(const MicroscopeBoard& board, int side, const std::vector<MicroscopeMove>& candidates,
                        bool filter, const MicroscopeRandom& random, MicroscopePolicy policy) {
    std::vector<MicroscopeMove> kept = candidates;
    if (filter) {
        std::vector<int> counts;
        counts.reserve(kept.size());
        for (const auto& m : kept) counts.push_back(countEmptyNeighbours(applyMove(board, m, side), side));
        const int least = *std::min_element(counts.begin(), counts.end());
        std::vector<MicroscopeMove> fewest;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (counts[i] == least) fewest.push_back(kept[i]);
        kept = std::move(fewest);
    }
    if (policy == MicroscopePolicy::windows) return kept.front();

    MicroscopeMove chosen = kept[random() % kept.size()];
    if (chosen.kind == microscopeClone) {
        // Which neighbour the clone grows from does not change the position; the
        // draw only varies the piece the game shows cloning.
        std::vector<std::uint8_t> sources;
        forRing(microscopeRing1(chosen.to), [&](std::uint8_t n) {
            if (board.cells[n] == side) sources.push_back(n);
        });
        if (sources.size() > 1) {
            const std::size_t k = random() % sources.size();
            if (k != 0) chosen.from = sources[k];
        }
    }
    return chosen;
}

MicroscopeBoard readMicroscopeBoard(std::span<const std::uint8_t, microscopeCellCount> bytes,
                                    MicroscopePolicy policy) {
    MicroscopeBoard board;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        std::uint8_t cell = 0;
        if (b == '2')
            cell = 1;
        else if (b == 'B')
            cell = 2;
        else if (policy == MicroscopePolicy::dos)
            cell = b <= 4 ? b : microscopeBlocked;
        board.cells[i] = cell;
    }
    board.countPieces();
    return board;
}

Result<std::optional<MicroscopeMove>> microscopeOpponent(MicroscopeState& state,
                                                         std::span<const std::uint8_t, microscopeCellCount> bytes,
                                                         std::uint8_t mode, const MicroscopeRandom& random,
                                                         MicroscopePolicy policy) {
    if (mode >= 9) return makeError("Microscope search mode is outside the recovered 0..8 strategy table");
    if (policy == MicroscopePolicy::dos && !random) return makeError("Microscope search requires a random-byte source");

    const MicroscopeBoard board = readMicroscopeBoard(bytes, policy);
    ++state.turns;
    state.scratch = 0;
    const bool filter = mode != 0;
    const int depth = mode < 2 ? 0 : microscopeSearchDepth(mode, state.turns);

    constexpr int opponent = 2;
    const int limit = policy == MicroscopePolicy::windows ? 20 : 2;
    const std::vector<MicroscopeMove> candidates =
        depth < limit ? bestMovesPlain(board, opponent, depth)
                      : bestMovesOrdered(board, opponent, depth, orderRootMoves(board, opponent));
    if (candidates.empty()) return std::optional<MicroscopeMove>{};
    return std::optional<MicroscopeMove>{pickMove(board, opponent, candidates, filter, random, policy)};
}

}  // namespace tavrin
