// The processor side of a 2-D upload: finding the changed rows of a 640 x 320
// RGB24 picture against the retained copy, for a picture that changed
// completely, in a band of 32 rows, or not at all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/changed_rows.h"

namespace {

void changedRows(benchmark::State& state) {
    const int rowsChanging = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> picture(640 * 320 * 3);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 13);
    std::vector<std::uint8_t> previous = picture;
    int frame = 0;
    for (auto _ : state) {
        for (int r = 0; r < rowsChanging; ++r) {
            const int row = (frame * rowsChanging + r) % 320;
            picture[static_cast<std::size_t>(row) * 1920 + (frame % 1920)] ^= 0x5A;
        }
        ++frame;
        auto rows = tavrin::collectChangedRows(picture, previous, 640, 320, false);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 614400);
}
BENCHMARK(changedRows)->Arg(320)->Arg(32)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
