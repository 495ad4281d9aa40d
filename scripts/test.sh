#!/usr/bin/env bash
# The test command: sets up, builds and runs the tests.
#
#   scripts/test.sh [native|tsan|fuzz|windows|bench-build]...
#
# With no stage named it runs native, tsan, fuzz and windows; naming stages
# runs only those (in the order below, whatever the order given), so a
# maintainer can rerun the part they touched. Setup always runs first.
#
#  1. scripts/setup.sh (host packages, cross-compiled libraries);
#  2. native: build with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build/native), its tests;
#  3. tsan: ThreadSanitizer build of the multi-threaded code's tests
#     (build/tsan);
#  4. fuzz: build with clang-14 (build/fuzz), every fuzz target for a short
#     time (TAVRIN_FUZZ_SECONDS, default 20; scripts/fuzz-long.sh runs longer);
#  5. windows: Windows build (build/windows) and its tests under Wine, each
#     on a Wine bench of its own (scripts/on-wine-bench.sh);
#  6. bench-build: the benchmark programs, built and not run, so they cannot
#     rot. The test builds leave them out (-DTAVRIN_BENCH=OFF); this stage
#     adds them to build/native and build/windows, whose libraries the tests
#     compiled already, after each one's tests. Not part of the default run:
#     CI (.ci/run) names it.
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

all_stages=(native tsan fuzz windows bench-build)
declare -A wanted=()
for arg in "$@"; do
    if [[ " ${all_stages[*]} " != *" $arg "* ]]; then
        echo "Usage: scripts/test.sh [native|tsan|fuzz|windows|bench-build]..." >&2
        exit 2
    fi
    wanted[$arg]=1
done
if (($# == 0)); then
    wanted=([native]=1 [tsan]=1 [fuzz]=1 [windows]=1)
fi
wants() { [[ -n "${wanted[$1]:-}" ]]; }

jobs="$(tavrin_jobs)"
build="$tavrin_root/build"
fuzz_seconds="${TAVRIN_FUZZ_SECONDS:-20}"
mkdir -p "$build"
started=$SECONDS
status=0
summaries=()

step() { echo "==== $* ($((SECONDS - started)) s, $(free_space) free)"; }

free_space() { df -h --output=avail "$build" 2>/dev/null | tail -n 1 | tr -d ' '; }

tavrin_use_ccache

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

# The configurations of the native and Windows builds; bench-build reuses them
# with the benchmarks switched on, so it compiles only the benchmarks' own
# sources when the tests' build is there.
configure_native() {
    cmake -S "$tavrin_root" -B "$build/native" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tavrin_build_flags[@]}" -DTAVRIN_SANITIZE=ON "$@"
}

configure_windows() {
    tavrin_configure_windows "$build/windows" "${tavrin_build_flags[@]}" "$@"
}

# bench_build native|windows: adds the benchmark programs to that build and
# builds them (tavrin_benches); running them is bench/'s business.
bench_build() {
    local kind="$1"
    step "$kind benchmarks build (not run)"
    if quietly "$build/$kind.bench.log" "configure_$kind" -DTAVRIN_BENCH=ON &&
        quietly "$build/$kind.bench.log" cmake --build "$build/$kind" -j "$jobs" --target tavrin_benches; then
        summaries+=("bench-build $kind: every benchmark program built")
    else
        summaries+=("bench-build $kind: build failed")
        status=1
    fi
}

step "setup"
if ! "$here/setup.sh"; then
    echo "FAILED: scripts/setup.sh"
    exit 1
fi

if wants native; then
    step "native build (AddressSanitizer, UndefinedBehaviorSanitizer)"
    if quietly "$build/native.build.log" configure_native -DTAVRIN_BENCH=OFF &&
        quietly "$build/native.build.log" cmake --build "$build/native" -j "$jobs"; then
        step "native tests"
        run_ctest native --test-dir "$build/native" -j "$jobs" --output-on-failure
    else
        summaries+=("native: build failed")
        status=1
    fi
fi
if wants bench-build; then
    bench_build native
fi
if wants native || wants bench-build; then
    prune native
fi

if wants tsan; then
    step "ThreadSanitizer build"
    if quietly "$build/tsan.build.log" cmake -S "$tavrin_root" -B "$build/tsan" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tavrin_build_flags[@]}" -DTAVRIN_TSAN=ON -DTAVRIN_BENCH=OFF &&
        quietly "$build/tsan.build.log" cmake --build "$build/tsan" -j "$jobs" --target tavrin_tsan_tests; then
        step "ThreadSanitizer tests"
        run_ctest tsan --test-dir "$build/tsan" -L tsan -j "$jobs" --output-on-failure
    else
        summaries+=("tsan: build failed")
        status=1
    fi
    prune tsan
fi

if wants fuzz; then
    step "fuzz build (clang-14, libFuzzer)"
    if quietly "$build/fuzz.build.log" env CC=clang-14 CXX=clang++-14 cmake -S "$tavrin_root" -B "$build/fuzz" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tavrin_build_flags[@]}" -DTAVRIN_FUZZ=ON -DTAVRIN_BENCH=OFF \
            -DTAVRIN_FUZZ_SECONDS="$fuzz_seconds" &&
        quietly "$build/fuzz.build.log" cmake --build "$build/fuzz" -j "$jobs"; then
        step "fuzz runs ($fuzz_seconds s each)"
        run_ctest fuzz --test-dir "$build/fuzz" -L fuzz -j "$jobs" --output-on-failure
    else
        summaries+=("fuzz: build failed")
        status=1
    fi
    prune fuzz
fi

if wants windows; then
    step "Windows build (mingw-w64)"
    if quietly "$build/windows.build.log" configure_windows -DTAVRIN_BENCH=OFF &&
        quietly "$build/windows.build.log" cmake --build "$build/windows" -j "$jobs"; then
        # Each test starts a Wine bench of its own (scripts/on-wine-bench.sh),
        # so they run side by side.
        step "Windows tests, each on its own Wine bench"
        run_ctest windows --test-dir "$build/windows" -j "$jobs" --output-on-failure
    else
        summaries+=("windows: build failed")
        status=1
    fi
fi
if wants bench-build; then
    bench_build windows
fi
if wants windows || wants bench-build; then
    prune windows
fi

step "done"
echo "==== summary (wall time $((SECONDS - started)) s)"
for line in "${summaries[@]}"; do
    echo "$line"
done
exit "$status"
