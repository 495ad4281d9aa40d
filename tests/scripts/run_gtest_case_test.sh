#!/usr/bin/env bash
# The runner of one Windows test case, with a stand-in for wine that prints a
# gtest summary and then ends as a given exit code or signal: a finished run
# that the wine server killed on its way out passes when its cases passed, and
# every other outcome (a case failed, a kill before the summary, no case ran,
# a case skipped, a plain failing exit code) still fails, naming the exit
# status; and the output comes line by line, so that a case stopped at its
# time limit shows how far it got.
set -uo pipefail
runner="$1"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
failures=0
export FAKE_RUNS="$bin/runs"

# The stand-in: its first FAKE_SILENT runs (counted in $bin/runs) end with
# status 1 at once and print nothing, as a failed start does; the others
# print FAKE_OUTPUT, then do FAKE_END ("code N", "kill", or "hang": it waits
# until it is killed).
cat >"$bin/wine" <<'WINE'
#!/usr/bin/env bash
echo run >>"$FAKE_RUNS"
(($(wc -l <"$FAKE_RUNS") > ${FAKE_SILENT:-0})) || exit 1
printf '%s\n' "$FAKE_OUTPUT"
case "$FAKE_END" in
    kill) kill -KILL $$ ;;
    hang) exec sleep 3600 ;;
    code*) exit "${FAKE_END#code }" ;;
esac
WINE
chmod +x "$bin/wine"

passed='[==========] Running 1 test from 1 test suite.
[ RUN      ] A.B
[       OK ] A.B (10 ms)
[==========] 1 test from 1 test suite ran. (10 ms total)
[  PASSED  ] 1 test.'
failed='[==========] Running 1 test from 1 test suite.
[ RUN      ] A.B
[  FAILED  ] A.B (10 ms)
[==========] 1 test from 1 test suite ran. (10 ms total)
[  PASSED  ] 0 tests.
[  FAILED  ] 1 test, listed below:'
skipped='[==========] Running 1 test from 1 test suite.
[ RUN      ] A.B
[  SKIPPED ] A.B (10 ms)
[==========] 1 test from 1 test suite ran. (10 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 1 test, listed below:'
started='[==========] Running 1 test from 1 test suite.
[ RUN      ] A.B'
nothing='[==========] Running 0 tests from 0 test suites.
[==========] 0 tests from 0 test suites ran. (0 ms total)
[  PASSED  ] 0 tests.'

expect() {  # WANT OUTPUT END WHAT
    local status
    FAKE_OUTPUT="$2" FAKE_END="$3" PATH="$bin:$PATH" bash "$runner" fake.exe 'A.*' >/dev/null 2>&1
    status=$?
    if [[ "$1" == pass && $status -ne 0 ]] || [[ "$1" == fail && $status -eq 0 ]]; then
        echo "FAIL: $4: expected the run to $1 (exit code $status)"
        failures=$((failures + 1))
    fi
}

expect pass "$passed" "code 0" "cases passed, exit code 0"
expect pass "$passed" kill "cases passed, then killed on the way out"
expect fail "$failed" "code 1" "a case failed"
expect fail "$failed" kill "a case failed, then killed"
expect fail "$started" kill "killed before the cases ended"
expect fail "$skipped" "code 0" "a case skipped itself"
expect fail "$nothing" "code 0" "no case ran"
expect fail "$passed" "code 3" "cases passed, then a failing exit code"

# A failing exit code is named.
out="$(FAKE_OUTPUT="$passed" FAKE_END="code 3" PATH="$bin:$PATH" bash "$runner" fake.exe 'A.*' 2>&1)"
if ! grep -qx 'FAIL: the test program exited with status 3' <<<"$out"; then
    echo "FAIL: a failing exit code is not named; the runner printed:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
fi

# A start that failed (status 1, nothing printed) is made again; one that
# never succeeds fails after three tries; a run that printed anything before
# it failed is not made again.
retry() {  # SILENT OUTPUT END WANT RUNS WHAT
    local out status
    rm -f "$FAKE_RUNS"
    out="$(FAKE_SILENT="$1" FAKE_OUTPUT="$2" FAKE_END="$3" PATH="$bin:$PATH" bash "$runner" fake.exe 'A.*' 2>&1)"
    status=$?
    if [[ "$4" == pass && $status -ne 0 ]] || [[ "$4" == fail && $status -eq 0 ]] ||
        [[ "$(wc -l <"$FAKE_RUNS")" != "$5" ]]; then
        echo "FAIL: $6: expected the run to $4 after $5 starts (exit code $status, $(wc -l <"$FAKE_RUNS") starts)"
        printf '%s\n' "$out"
        failures=$((failures + 1))
    fi
    if (($1 > 0)) && ! grep -q "^note: wine ended with status 1 before the test program printed anything (try 1 of 3)$" <<<"$out"; then
        echo "FAIL: $6: the failed start is not noted; the runner printed:"
        printf '%s\n' "$out"
        failures=$((failures + 1))
    fi
}
retry 1 "$passed" "code 0" pass 2 "a failed start, then the cases passed"
retry 2 "$failed" "code 1" fail 3 "two failed starts, then a case failed"
retry 5 "$passed" "code 0" fail 3 "every start failed"
retry 0 "$started" "code 1" fail 1 "a program that printed and failed"

# A case that hangs: its lines so far reach the output while it runs (a time
# limit kills the whole process group, with anything still held in a buffer).
FAKE_OUTPUT="$started" FAKE_END=hang PATH="$bin:$PATH" setsid bash "$runner" fake.exe 'A.*' >"$bin/hang.out" 2>&1 &
group=$!
disown "$group"
deadline=$((SECONDS + 120))
until grep -q '^\[ RUN      \] A\.B$' "$bin/hang.out" || ((SECONDS > deadline)); do
    sleep 0.1
done
kill -KILL -- "-$group" 2>/dev/null
while kill -0 -- "-$group" 2>/dev/null; do
    sleep 0.1
done
if ! grep -q '^\[ RUN      \] A\.B$' "$bin/hang.out"; then
    echo "FAIL: a hanging case's output did not come through within 120 s; it was:"
    cat "$bin/hang.out"
    failures=$((failures + 1))
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "run_gtest_case: every outcome judged as expected"
