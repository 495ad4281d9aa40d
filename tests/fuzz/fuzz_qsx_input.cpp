// The input-loop scan, the hover cursor, keys and the microscope opponent on
// any script bytes: the script is booted in memory, then clicked, hovered and
// typed at under both hotspot policies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "script/microscope_opponent.h"
#include "script/qsx_runtime.h"

namespace {

void probe(std::vector<std::uint8_t> bytes, std::int32_t policy) {
    auto loaded = tavrin::makeQsxRuntimeFromBytes(std::move(bytes), "fuzz.qsx", "/nonexistent-tavrin-fuzz", 0, policy,
                                                  policy);
    if (!loaded.ok()) return;
    tavrin::QsxRuntime& rt = loaded.value();
    rt.seedRandom(0x1234);
    (void)rt.boot();
    // A few points: corners and edges of the band, its middle, and outside.
    constexpr int points[][2] = {{0, 0}, {639, 319}, {320, 160}, {63, 100}, {64, 100}, {-1, 5}, {700, 400}};
    for (const auto& p : points) {
        const int cursor = rt.cursorForPoint(p[0], p[1], 640, 320);
        if (cursor < 0 || cursor > 255) std::abort();
        if (rt.handleClick(p[0], p[1], 1280, 800) && rt.activeLoop() == 0) std::abort();
    }
    (void)rt.topBarTarget();
    for (std::uint8_t key : {std::uint8_t{'a'}}) {
        auto result = rt.handleKey(key);
        if (result.ok() && result.value() && rt.pendingVideos().size() != 0) std::abort();  // handed over
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    probe(bytes, 0);
    probe(bytes, 1);

    if (size >= tavrin::microscopeCellCount + 1) {
        std::span<const std::uint8_t, tavrin::microscopeCellCount> board(data + 1, tavrin::microscopeCellCount);
        std::size_t next = 0;
        const tavrin::MicroscopeRandom random = [&] { return data[next++ % size]; };
        for (auto policy : {tavrin::MicroscopePolicy::dos, tavrin::MicroscopePolicy::windows}) {
            tavrin::MicroscopeState state;
            state.turns = data[0];
            const auto move = tavrin::microscopeOpponent(state, board, static_cast<std::uint8_t>(data[0] % 10),
                                                         random, policy);
            if (data[0] % 10 >= 9) {
                if (move.ok()) std::abort();
                continue;
            }
            if (!move.ok()) std::abort();
            if (move.value()) {
                const auto& m = *move.value();
                if (m.from >= 49 || m.to >= 49 || (m.kind != 1 && m.kind != 2)) std::abort();
            }
        }
    }
    return 0;
}
