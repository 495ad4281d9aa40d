#!/usr/bin/env bash
# The registration of a GoogleTest program as one ctest entry per suite
# (cmake/gtest_suites.cmake), on the small program in gtest_suites_fixture/:
# each entry runs exactly its suite's cases (typed and parameterised suites
# included, a suite whose name begins another's kept apart); a failing case
# fails its suite's entry and the output names it; a skipped case leaves its
# suite passing; disabled cases and suites stay unrun; and a program that dies
# before it can list its cases fails its build and leaves a failing entry,
# never no entry.
#
#   gtest_suites_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir="$1"
work="$2"
fixture="$source_dir/tests/scripts/gtest_suites_fixture"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
build="$work/good"
if ! cmake -S "$fixture" -B "$build" -G Ninja -DTAVRIN_SOURCE_DIR="$source_dir" >"$work/good.log" 2>&1 ||
    ! cmake --build "$build" >>"$work/good.log" 2>&1; then
    cat "$work/good.log"
    echo "FAIL: the fixture program did not build" >&2
    exit 1
fi

# The entries, in the program's order.
names="$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/ (Disabled)$//' | tr '\n' ' ')"
want="Plain PlainMore HasFailure HasSkip HasDisabledCase DISABLED_WholeSuite Typed/0 Typed/1 Ints/TypedP/0 Ints/TypedP/1 Texts/Param "
[[ "$names" == "$want" ]] || fail "entries are '$names', expected '$want'"

# Every entry run once, one after another, so each case's line carries its
# entry's number.
ctest --test-dir "$build" -V >"$work/run.log" 2>&1
code=$?
((code != 0)) || fail "ctest passed although HasFailure.FailsHere fails"
declare -A number=()
while read -r n name; do
    number[$name]=$n
done < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#\([0-9]*\): \(.*\)$/\1 \2/p' | sed 's/ (Disabled)$//')

ran_by() {  # NAME: the cases that entry ran, space-separated, sorted
    grep -E "^${number[$1]}: RAN " "$work/run.log" | sed 's/^[0-9]*: RAN //' | sort | tr '\n' ' '
}

# entry | cases it must run (sorted, space-separated)
cases=(
    "Plain|Plain.One Plain.Two "
    "PlainMore|PlainMore.Three "
    "HasFailure|HasFailure.AlsoPasses HasFailure.FailsHere HasFailure.Passes "
    "HasSkip|HasSkip.Passes HasSkip.Skipped "
    "HasDisabledCase|HasDisabledCase.Runs "
    "DISABLED_WholeSuite|"
    "Typed/0|Typed/0.SizeIsPositive Typed/0.Zeroes "
    "Typed/1|Typed/1.SizeIsPositive Typed/1.Zeroes "
    "Ints/TypedP/0|Ints/TypedP/0.Copies "
    "Ints/TypedP/1|Ints/TypedP/1.Copies "
    "Texts/Param|Texts/Param.IsShort/0 Texts/Param.IsShort/1 Texts/Param.IsShort/2 "
)
for case in "${cases[@]}"; do
    name="${case%%|*}"
    expected="${case#*|}"
    if [[ -z "${number[$name]:-}" ]]; then
        fail "no entry $name"
        continue
    fi
    got="$(ran_by "$name")"
    [[ "$got" == "$expected" ]] || fail "$name ran '$got', expected '$expected'"
done

# Which entries failed: HasFailure alone, and the output names its case.
failed="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Failed)$/\1/p' "$work/run.log" | tr '\n' ' ')"
[[ "$failed" == "HasFailure " ]] || fail "failed entries are '$failed', expected 'HasFailure '"
grep -qF "[  FAILED  ] HasFailure.FailsHere" "$work/run.log" ||
    fail "the failing entry's output does not name HasFailure.FailsHere"
grep -qE "HasSkip \.+ +Passed" "$work/run.log" || fail "HasSkip did not pass with one case skipped"
grep -qE "DISABLED_WholeSuite \.+\*+Not Run \(Disabled\)" "$work/run.log" ||
    fail "DISABLED_WholeSuite is not a disabled entry"

# The properties: the labels given, the timeout given, the cases as the cost.
suites="$build/fixture_tests_suites.cmake"
for case in "Plain|2" "HasFailure|3" "HasDisabledCase|1" "Texts/Param|3" "DISABLED_WholeSuite|0"; do
    name="${case%%|*}"
    line="$(grep -F "set_tests_properties([==[$name]==] PROPERTIES WORKING" "$suites")"
    [[ "$line" == *"LABELS [==[native;fixture]==] TIMEOUT 120 COST ${case#*|})" ]] ||
        fail "$name's properties are '$line'"
done
ctest --test-dir "$build" -L fixture -N | grep -q "Total Tests: 11" || fail "the labels do not select the 11 entries"

# A program that dies before it lists its cases: the build fails, and ctest
# then has a failing entry in place of its suites.
crash="$work/crash"
cmake -S "$fixture" -B "$crash" -G Ninja -DTAVRIN_SOURCE_DIR="$source_dir" -DCRASH_ON_START=ON \
    >"$work/crash.log" 2>&1 || fail "the crashing fixture did not configure"
if cmake --build "$crash" >>"$work/crash.log" 2>&1; then
    fail "the build passed although the program cannot list its cases"
fi
# (CMake wraps its messages at the width of a line, so the words are looked
# for across line ends.)
tr -s ' \n' '  ' <"$work/crash.log" | grep -q "gtest_list_tests failed" ||
    fail "the failed build does not say the listing failed"
ctest --test-dir "$crash" >"$work/crash-run.log" 2>&1 && fail "ctest passed on a program that cannot list its cases"
grep -q "Total Tests: 1" <(ctest --test-dir "$crash" -N) || fail "the crashing program does not leave one failing entry"
# Built again, it fails again: no stale list from an earlier good build.
cmake --build "$crash" >>"$work/crash.log" 2>&1 && fail "the second build passed"

if ((failures > 0)); then
    echo "$failures check(s) failed (logs in $work)"
    exit 1
fi
echo "every per-suite registration check passed"
