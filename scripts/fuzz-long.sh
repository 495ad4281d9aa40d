#!/usr/bin/env bash
# Long fuzz runs: builds the fuzz targets (build/fuzz, clang-14) and runs each
# one, or only those named, for SECONDS (default 600) on its growing corpus.
#
#   scripts/fuzz-long.sh [SECONDS] [fuzz_name...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
seconds="${1:-600}"
shift || true
build="$tavrin_root/build/fuzz"
"$here/setup.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$tavrin_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIN_FUZZ=ON -DTAVRIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(tavrin_jobs)"
targets=("$@")
if ((${#targets[@]} == 0)); then
    for binary in "$build"/tests/fuzz_*; do
        [[ -x "$binary" ]] && targets+=("$(basename "$binary")")
    done
fi
status=0
for target in "${targets[@]}"; do
    echo "==== $target for $seconds s"
    bash "$tavrin_root/tests/fuzz/run_fuzzer.sh" "$build/tests/$target" "$build/tests/make_fuzz_seeds" \
        "$build/tests/corpus/$target" "$seconds" || status=1
done
exit $status
