#!/usr/bin/env bash
# The black-box tests' start of the driver under Wine (wine_driver in
# tests/blackbox/lib.sh), with a stand-in for wine: a call that ended without
# the driver's start mark never ran and is made again, up to three tries,
# with a note; a failure of the driver itself (the mark is there) is not
# made again; the caller's streams and the command's status come through.
set -uo pipefail
lib="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # CONDITION-STATUS WHAT
    if (($1 != 0)); then
        echo "FAIL: $2"
        failures=$((failures + 1))
    fi
}

# The stand-in: each run is counted in $work/runs. Its first FAKE_SILENT runs
# end with status 1 at once, as a failed start does; later ones create the
# mark (Z:\path as the driver gets it), print the arguments on standard
# output and a message on standard error, and end with FAKE_CODE.
mkdir -p "$work/bin"
cat >"$work/bin/wine" <<'WINE'
#!/usr/bin/env bash
echo run >>"$FAKE_WORK/runs"
(($(wc -l <"$FAKE_WORK/runs") > FAKE_SILENT)) || exit 1
mark="${TAVRIN_DRIVER_STARTED#Z:}"
: >"${mark//\\//}"
shift  # the driver's path
printf 'args:%s\n' "$*"
echo "a message" >&2
exit "$FAKE_CODE"
WINE
chmod +x "$work/bin/wine"

# In a shell of its own, as a test sources the library.
call() {  # SILENT CODE ARGS...
    local silent="$1" code="$2"
    shift 2
    rm -f "$work/runs"
    FAKE_WORK="$work" FAKE_SILENT="$silent" FAKE_CODE="$code" PATH="$work/bin:$PATH" TMPDIR="$work" \
        TAVRIN_EXE=x TAVRIN_SOURCE_DIR=x TAVRIN_TEST_TMP="$work" TAVRIN_DRIVER=driver.exe \
        bash -c '. "$1"; shift; status=0; wine_driver "$@" >"$FAKE_WORK/out" 2>"$FAKE_WORK/err" || status=$?; exit $status' \
        _ "$lib" "$@"
}
runs() { wc -l <"$work/runs"; }

call 0 0 title x
check $? "a driver that started and succeeded failed"
check "$(($(runs) != 1))" "a call that succeeded was made $(runs) times"
[[ "$(cat "$work/out")" == "args:title x" ]]
check $? "the output of a plain call: '$(cat "$work/out")'"

call 1 0 key x A
check $? "a call whose first start failed failed"
check "$(($(runs) != 2))" "a call whose first start failed was made $(runs) times, expected 2"
[[ "$(cat "$work/out")" == "args:key x A" ]]
check $? "the output after a failed start: '$(cat "$work/out")'"
grep -qx "note: wine ended with status 1 before the driver's key started (try 1 of 3)" "$work/err"
check $? "no note of the failed start: '$(cat "$work/err")'"
grep -qx "a message" "$work/err"
check $? "the driver's own message after a failed start: '$(cat "$work/err")'"

call 0 1 click x 1 2
status=$?
check "$((status != 1))" "a failure of the driver itself: status $status, expected 1"
check "$(($(runs) != 1))" "a failure of the driver itself was made again ($(runs) runs)"
grep -q "^note:" "$work/err"
check "$((! $?))" "a failure of the driver itself was taken for a failed start: '$(cat "$work/err")'"

call 5 0 start x y
status=$?
check "$((status != 1))" "three failed starts: status $status, expected 1"
check "$(($(runs) != 3))" "three failed starts: $(runs) runs, expected 3"
check "$(($(grep -c "^note: " "$work/err") != 3))" "three failed starts: notes '$(cat "$work/err")'"
check "$(($(find "$work" -maxdepth 1 -name 'tavrin-driver-started.*' | wc -l) != 0))" "a start mark was left"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "wine_driver: every start judged as expected"
