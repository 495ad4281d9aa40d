#!/usr/bin/env bash
# The test command: sets up, builds and runs every test.
#
#   scripts/test.sh
#
#  1. scripts/setup.sh (host packages, cross-compiled libraries);
#  2. native build with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build/native), its tests;
#  3. ThreadSanitizer build of the multi-threaded code's tests (build/tsan);
#  4. fuzz build with clang-14 (build/fuzz), every fuzz target for a short
#     time (TAVRIN_FUZZ_SECONDS, default 20; scripts/fuzz-long.sh runs longer);
#  5. Windows build (build/windows) and its tests on the Wine bench.
# The output ends with each test run's own summary line; the exit code is
# non-zero when a build or a test failed. TAVRIN_JOBS sets the parallel jobs
# (default: all cores).
#
# The builds keep line tables only (-g1): sanitizer reports still name files
# and lines, and the four build folders together stay a few gigabytes instead
# of four times that. TAVRIN_PRUNE_BUILDS=1 (what CI sets) removes each build
# folder once its tests have run, so only one build is on the disk at a time;
# the logs stay in build/.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
. "$here/wine-bench.sh"
jobs="$(tavrin_jobs)"
build="$tavrin_root/build"
fuzz_seconds="${TAVRIN_FUZZ_SECONDS:-20}"
mkdir -p "$build"
started=$SECONDS
status=0
summaries=()

step() { echo "==== $* ($((SECONDS - started)) s, $(free_space) free)"; }

free_space() { df -h --output=avail "$build" 2>/dev/null | tail -n 1 | tr -d ' '; }

# Compiler flags of every build: optimised, assertions off, line tables only.
debug_flags=(
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
)

# Removes a build folder after its tests when TAVRIN_PRUNE_BUILDS=1.
prune() {
    if [[ "${TAVRIN_PRUNE_BUILDS:-0}" == 1 ]]; then
        rm -rf "$build/$1"
    fi
}

# Runs a build step with its output in a log; on failure shows the log's end.
quietly() {
    local log="$1"
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "FAILED: $* (full log: $log)"
        return 1
    fi
}

# Runs ctest and keeps its summary line for the end.
run_ctest() {
    local name="$1"
    shift
    local log="$build/$name.ctest.log"
    ctest "$@" 2>&1 | tee "$log"
    local code=${PIPESTATUS[0]}
    local line
    line="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)"
    if [[ -z "$line" ]]; then
        line="$(grep -E '^No tests were found' "$log" | tail -n 1)"
        line="${line:-ctest gave no summary (exit code $code)}"
        code=1
    fi
    summaries+=("$name: $line")
    ((code == 0)) || status=1
}

step "setup"
if ! "$here/setup.sh"; then
    echo "FAILED: scripts/setup.sh"
    exit 1
fi

step "native build (AddressSanitizer, UndefinedBehaviorSanitizer)"
if quietly "$build/native.build.log" cmake -S "$tavrin_root" -B "$build/native" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${debug_flags[@]}" -DTAVRIN_SANITIZE=ON &&
    quietly "$build/native.build.log" cmake --build "$build/native" -j "$jobs"; then
    step "native tests"
    run_ctest native --test-dir "$build/native" -j "$jobs" --output-on-failure
else
    summaries+=("native: build failed")
    status=1
fi
prune native

step "ThreadSanitizer build"
if quietly "$build/tsan.build.log" cmake -S "$tavrin_root" -B "$build/tsan" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${debug_flags[@]}" -DTAVRIN_TSAN=ON &&
    quietly "$build/tsan.build.log" cmake --build "$build/tsan" -j "$jobs" --target tavrin_tsan_tests; then
    step "ThreadSanitizer tests"
    run_ctest tsan --test-dir "$build/tsan" -L tsan -j "$jobs" --output-on-failure
else
    summaries+=("tsan: build failed")
    status=1
fi
prune tsan

step "fuzz build (clang-14, libFuzzer)"
if quietly "$build/fuzz.build.log" env CC=clang-14 CXX=clang++-14 cmake -S "$tavrin_root" -B "$build/fuzz" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${debug_flags[@]}" -DTAVRIN_FUZZ=ON -DTAVRIN_BENCH=OFF \
        -DTAVRIN_FUZZ_SECONDS="$fuzz_seconds" &&
    quietly "$build/fuzz.build.log" cmake --build "$build/fuzz" -j "$jobs"; then
    step "fuzz runs ($fuzz_seconds s each)"
    run_ctest fuzz --test-dir "$build/fuzz" -L fuzz -j "$jobs" --output-on-failure
else
    summaries+=("fuzz: build failed")
    status=1
fi
prune fuzz

step "Windows build (mingw-w64)"
if quietly "$build/windows.build.log" tavrin_configure_windows "$build/windows" "${debug_flags[@]}" &&
    quietly "$build/windows.build.log" cmake --build "$build/windows" -j "$jobs"; then
    step "Windows tests on the Wine bench"
    if wine_bench_start "$build/windows/wine-bench"; then
        run_ctest windows --test-dir "$build/windows" -j "$jobs" --output-on-failure
    else
        summaries+=("windows: the Wine bench did not start")
        status=1
    fi
    wine_bench_stop
else
    summaries+=("windows: build failed")
    status=1
fi
prune windows

step "done"
echo "==== summary (wall time $((SECONDS - started)) s)"
for line in "${summaries[@]}"; do
    echo "$line"
done
exit "$status"
