# Helpers for the black-box tests of tavrin.exe (sourced by test_*.sh).
# ctest sets TAVRIN_EXE, TAVRIN_DRIVER, TAVRIN_SOURCE_DIR and TAVRIN_TEST_TMP and
# runs the tests on the Wine bench (scripts/wine-bench.sh).
set -euo pipefail

: "${TAVRIN_EXE:?}" "${TAVRIN_SOURCE_DIR:?}" "${TAVRIN_TEST_TMP:?}"
failures=0

# A fresh folder for this test: $TAVRIN_TEST_TMP/<test name>.
test_dir() {
    local dir="$TAVRIN_TEST_TMP/$(basename "$0" .sh)${1:+-$1}"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && pwd)
}

# The Windows form of a Unix path (Wine maps / to drive Z:).
winpath() {
    local path
    path="$(realpath -m "$1")"
    echo "Z:${path//\//\\}"
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs a program under Wine: out.txt, err.txt and the exit code land in DIR.
#   run_in DIR PROGRAM [ARGS...]; then $run_code, "$DIR/out.txt", "$DIR/err.txt"
run_in() {
    local dir="$1"
    shift
    set +e
    wine "$@" >"$dir/out.txt" 2>"$dir/err.txt" </dev/null
    run_code=$?
    set -e
}

# Writes the forged games under DIR/games and copies their room and intro
# archives into DATA, where tavrin.exe loads its first view at start.
forge_game_data() {
    local dir="$1" data="$2"
    run_in "$dir" "$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_game_fixtures.exe" "$(winpath "$dir/games")"
    [[ "$run_code" == 0 ]] || { fail "game fixtures: $(cat "$dir/err.txt")"; return 1; }
    cp "$dir/games/intro/"*.RL "$dir/games/intro/"*.HVB "$data/"
}

# Starts a program through the driver (working folder DIR) and prints its
# process id. The driver's output goes to files: under Wine the started
# program inherits the driver's Unix standard error, and a pipe held by it
# would keep ctest waiting until the program ends.
start_program() {
    local dir="$1" program="$2"
    shift 2
    wine "$TAVRIN_DRIVER" start "$(winpath "$dir")" "$(winpath "$program")" "$@" \
        >"$dir/start.out" 2>"$dir/start.err" </dev/null || {
        cat "$dir/start.err" >&2
        return 1
    }
    tr -d '\r' <"$dir/start.out"
}

expect_code() {
    local want="$1" what="$2"
    [[ "$run_code" == "$want" ]] || fail "$what: exit code $run_code, expected $want"
}

# Compares FILE byte for byte with the text printf '%b' makes of EXPECTED
# (write "\n" for a line feed, "\r" for a carriage return, "\t" for a tab).
expect_text() {
    local file="$1" expected="$2" what="$3"
    if ! cmp -s "$file" <(printf '%b' "$expected"); then
        fail "$what: $file differs from the expected text"
        diff <(printf '%b' "$expected" | od -c) <(od -c "$file") | head -20 >&2 || true
    fi
}

# Compares FILE byte for byte with EXPECTED_FILE after turning every line
# feed of the latter into carriage return + line feed, the form a program's
# text-mode output and text files take on Windows.
expect_crlf_file() {
    local file="$1" expected="$2" what="$3"
    if ! cmp -s "$file" <(sed -z 's/\n/\r\n/g' "$expected"); then
        fail "$what: $file differs from $expected (with CRLF line ends)"
        diff <(sed -z 's/\n/\r\n/g' "$expected" | od -c) <(od -c "$file") | head -20 >&2 || true
    fi
}

finish() {
    if ((failures)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
