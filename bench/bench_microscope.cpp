// Time of one computer move of the microscope puzzle at the deepest search
// mode, on an open middle-game board (both policies).

#include <benchmark/benchmark.h>

#include <array>

#include "script/microscope_opponent.h"

namespace {

using namespace tavrin;

std::array<std::uint8_t, microscopeCellCount> middleGame() {
    std::array<std::uint8_t, microscopeCellCount> board{};
    for (int c : {0, 1, 8, 9, 16, 24, 30}) board[static_cast<std::size_t>(c)] = 'B';
    for (int c : {6, 13, 12, 20, 27, 40, 48}) board[static_cast<std::size_t>(c)] = '2';
    return board;
}

void searchMode8(benchmark::State& state, MicroscopePolicy policy) {
    const auto board = middleGame();
    std::uint8_t seed = 1;
    const MicroscopeRandom random = [&seed] { return seed = static_cast<std::uint8_t>(seed * 33 + 7); };
    for (auto _ : state) {
        MicroscopeState opponent;
        opponent.turns = 2;  // the next call searches at depth 3
        auto move = microscopeOpponent(opponent, board, 8, random, policy);
        benchmark::DoNotOptimize(move);
    }
}

void BM_MicroscopeDepth3Dos(benchmark::State& state) { searchMode8(state, MicroscopePolicy::dos); }
void BM_MicroscopeDepth3Windows(benchmark::State& state) { searchMode8(state, MicroscopePolicy::windows); }

BENCHMARK(BM_MicroscopeDepth3Dos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MicroscopeDepth3Windows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
