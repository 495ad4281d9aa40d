#!/usr/bin/env bash
# Runs the cases of a Windows gtest program that FILTER selects, under Wine,
# and fails unless at least one ran and every one that ran passed: a filter
# that selects nothing, or a case that skips itself, is a failure here (on
# the bench every case has what it needs).
#
#   run_gtest_case.sh [--validation] TESTS_EXE FILTER
#
# --validation runs them with the Khronos validation layer and its
# synchronisation checks enabled, and fails on any message the layer prints
# (Wine's vulkan-1.dll hands the instance to the host loader, which adds the
# layer named in VK_INSTANCE_LAYERS; its messages go to standard output).
set -uo pipefail
validation=0
if [[ "${1:-}" == --validation ]]; then
    validation=1
    shift
fi
exe="$1" filter="$2"
if ((validation)); then
    export VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
    export VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# The output goes on as it comes, line by line (sed -u: tr would hold it in
# its buffer, and lose it when a time limit kills the pipeline), so that a
# case stopped at its time limit shows how far it got.
# On a busy machine Wine's start of a process now and then fails before any
# of its code runs: wine ends with a status and nothing printed, where a test
# program prints its filter before its first case. Such a run never ran a
# case and is made again, up to three tries; a program that fails having
# printed anything, or keeps failing so, fails here as before.
for attempt in 1 2 3; do
    wine "$exe" --gtest_filter="$filter" 2>&1 | sed -u 's/\r//g' | tee "$log"
    code=${PIPESTATUS[0]}
    ((code != 0)) && [[ ! -s "$log" ]] || break
    echo "note: wine ended with status $code before the test program printed anything (try $attempt of 3)"
done
summary="$(cat "$log")"
# The wine server gives a process whose last Windows thread has ended one
# second to leave before it kills it (SIGKILL, 137); on a busy machine the
# Unix side's own clean-up (the graphics driver's threads among them) can take
# longer. Such a run had finished: its cases' outcome is in the summary, which
# must then show the cases passed and none failed.
if ((code == 137)) && grep -q '^\[==========\] .* ran\.' <<<"$summary" &&
    ! grep -q '^\[  FAILED  \]' <<<"$summary"; then
    echo "note: the wine server ended the finished process (exit code 137)"
    code=0
fi
if ((code != 0)); then
    echo "FAIL: the test program exited with status $code"
    exit "$code"
fi
if ! grep -qE '^\[  PASSED  \] [1-9][0-9]* tests?\.' <<<"$summary"; then
    echo "FAIL: no case of the filter $filter ran and passed"
    exit 1
fi
if grep -qE '^\[  SKIPPED \]' <<<"$summary"; then
    echo "FAIL: a case skipped itself"
    exit 1
fi
if ((validation)) && grep -q -E 'Validation (Error|Warning|Performance Warning)|SYNC-HAZARD' <<<"$summary"; then
    echo "FAIL: the validation layer reported the messages above"
    exit 1
fi
exit 0
