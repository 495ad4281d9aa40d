#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on its seed corpus:
#
#   run_fuzzer.sh FUZZER SEED_WRITER CORPUS_DIR SECONDS
#
# Writes the target's seeds (SEED_WRITER TARGET CORPUS_DIR), then fuzzes for
# SECONDS with bounded memory (TAVRIN_FUZZ_RSS_MB, default 2048) and a bound
# on each input's run time (TAVRIN_FUZZ_TIMEOUT seconds, default 20). New
# inputs join the corpus; a crash, leak, timeout or memory overrun leaves its
# input in CORPUS_DIR/../artifacts/<target>/ and makes the exit code non-zero.
set -euo pipefail
if [[ $# -ne 4 ]]; then
    echo "Usage: run_fuzzer.sh FUZZER SEED_WRITER CORPUS_DIR SECONDS" >&2
    exit 2
fi
fuzzer="$1" seed_writer="$2" corpus="$3" seconds="$4"
target="$(basename "$fuzzer")"
artifacts="$(dirname "$corpus")/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
"$seed_writer" "$target" "$corpus"
set +e
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb="${TAVRIN_FUZZ_RSS_MB:-2048}" \
    -malloc_limit_mb="${TAVRIN_FUZZ_RSS_MB:-2048}" -timeout="${TAVRIN_FUZZ_TIMEOUT:-20}" \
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
