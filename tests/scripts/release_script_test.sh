#!/usr/bin/env bash
# The release command refuses a version the build would refuse, with the
# reason, before it touches anything: build/release (which it empties for a
# real release) keeps its files and nothing is set up or built. Runs a copy
# of the command in a scratch tree that has no setup script, so a refusal
# that came too late would show as a different exit code.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir -p "$work/scripts" "$work/cmake"
cp "$source_dir/scripts/release.sh" "$source_dir/scripts/lib.sh" "$work/scripts/"
cp "$source_dir/cmake/version.cmake" "$work/cmake/"

# arguments (| between them) | text expected on standard error
cases=(
    "|usage: scripts/release.sh VERSION"
    "-h|usage: scripts/release.sh VERSION"
    "1.0.20261215.1|1.0.20261215.2|usage: scripts/release.sh VERSION"
    "1.2.3|The version \"1.2.3\" is not four numbers a.b.c.d."
    "v1.0.20261215.1|The version \"v1.0.20261215.1\" is not four numbers a.b.c.d."
    "1.0.020261215.1|The version \"1.0.020261215.1\" has a number with a leading zero (020261215)."
    "1.0.4294967296.1|The version \"1.0.4294967296.1\" has a number above 4294967295 (4294967296)."
)
for entry in "${cases[@]}"; do
    expected="${entry##*|}"
    arguments=()
    [[ "$entry" == "|"* ]] || IFS='|' read -r -a arguments <<<"${entry%|*}"
    mkdir -p "$work/build/release"
    echo kept >"$work/build/release/tavrin.exe"
    output="$(bash "$work/scripts/release.sh" "${arguments[@]}" 2>&1 >/dev/null)"
    status=$?
    what="release.sh ${arguments[*]}"
    ((status == 2)) || fail "$what: exit code $status, expected 2 ($output)"
    [[ "$output" == *"$expected"* ]] || fail "$what: \"$output\" does not say \"$expected\""
    [[ "$(cat "$work/build/release/tavrin.exe" 2>/dev/null)" == kept ]] || fail "$what: build/release was touched"
    [[ ! -e "$work/build/release.build.log" ]] || fail "$what: a build was started"
done

((failures == 0)) || exit 1
echo "all checks passed"
