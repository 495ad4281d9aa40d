// Time of script runs: the longest run the interpreter allows (100000
// instructions, each with its trace line, ending in the step-limit error) and
// a typical room script that runs about forty instructions to its input loop.

#include <benchmark/benchmark.h>

#include "script/qsx_runtime.h"
#include "support/qsx_script_builder.h"
#include "support/qsx_test_access.h"

namespace {

using namespace tavrin;

QsxRuntime runtimeFor(const test::QsxScriptBuilder& script) {
    Result<QsxRuntime> runtime = makeQsxRuntimeFromBytes(script.bytes(), "BENCH.QSX", "/nonexistent");
    if (!runtime.ok()) std::abort();
    return std::move(runtime).value();
}

void BM_QsxStepLimitRun(benchmark::State& state) {
    test::QsxScriptBuilder script;
    script.opVar(0x1F, 5).jmp(0);  // INC #5; JMP 0, forever
    QsxRuntime runtime = runtimeFor(script);
    for (auto _ : state) {
        Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
        if (result.ok()) state.SkipWithError("the run should reach the step limit");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * qsxStepLimit);
}

void BM_QsxRoomRun(benchmark::State& state) {
    test::QsxScriptBuilder script;
    for (int i = 0; i < 8; ++i) {
        script.loadString(10, "123").listJump(0x23, 10, "124", 0);
        script.varVar(0x25, 20, 10).opVar(0x1F, 21);
    }
    script.op(0x03).videoRef(0x0401).opWord(0x08, 0x4C00).op(0x2C).word(0x0100).byte(0);
    script.inputLoop();
    QsxRuntime runtime = runtimeFor(script);
    for (auto _ : state) {
        Result<bool> result = QsxRuntimeTestAccess::run(runtime, 0);
        if (!result.ok()) state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_QsxStepLimitRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QsxRoomRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
