#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on its seed corpus:
#
#   run_fuzzer.sh FUZZER SEED_WRITER CORPUS_DIR SECONDS
#
# First runs each input kept in tests/fuzz/regressions/<target>/ (inputs an
# earlier fuzz run stopped on, kept once their fault was mended) through the
# target once, so that an old fault fails every run instead of only the run
# that finds it again; they then join the corpus. Then writes the target's
# seeds (SEED_WRITER TARGET CORPUS_DIR) and fuzzes for SECONDS with bounded
# memory (TAVRIN_FUZZ_RSS_MB, default 2048) and a bound on each input's run
# time (TAVRIN_FUZZ_TIMEOUT seconds, default 20). New inputs join the corpus;
# a crash, leak, timeout or memory overrun leaves its input in
# CORPUS_DIR/../artifacts/<target>/ and makes the exit code non-zero.
set -euo pipefail
if [[ $# -ne 4 ]]; then
    echo "Usage: run_fuzzer.sh FUZZER SEED_WRITER CORPUS_DIR SECONDS" >&2
    exit 2
fi
fuzzer="$1" seed_writer="$2" corpus="$3" seconds="$4"
target="$(basename "$fuzzer")"
artifacts="$(dirname "$corpus")/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
limits=(-rss_limit_mb="${TAVRIN_FUZZ_RSS_MB:-2048}" -malloc_limit_mb="${TAVRIN_FUZZ_RSS_MB:-2048}"
    -timeout="${TAVRIN_FUZZ_TIMEOUT:-20}")

regressions="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/regressions/$target"
if [[ -d "$regressions" ]]; then
    mapfile -t kept < <(find "$regressions" -type f | sort)
    if ((${#kept[@]} > 0)); then
        log="$artifacts/../$target.regressions.log"
        # Files as arguments: libFuzzer runs each once and stops on a fault.
        if ! "$fuzzer" "${limits[@]}" "${kept[@]}" >"$log" 2>&1; then
            tail -n 120 "$log"
            echo "FAIL: $target stopped on a kept regression input (inputs in $regressions)" >&2
            exit 1
        fi
        echo "$target: ${#kept[@]} kept regression inputs ran clean"
        cp "${kept[@]}" "$corpus/"
    fi
fi

"$seed_writer" "$target" "$corpus"
set +e
"$fuzzer" -max_total_time="$seconds" "${limits[@]}" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" >"$artifacts/../$target.log" 2>&1
status=$?
set -e
if [[ $status -eq 0 ]]; then
    tail -n 12 "$artifacts/../$target.log"
else
    tail -n 120 "$artifacts/../$target.log"
    echo "FAIL: $target stopped with exit code $status; inputs in $artifacts" >&2
    ls -l "$artifacts" >&2 || true
fi
exit $status
