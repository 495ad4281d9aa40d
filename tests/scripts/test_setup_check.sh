#!/usr/bin/env bash
# setup's command check (tavrin_check_commands in scripts/lib.sh) on this
# machine's real packages: a command passes only when it and every link on its
# way come from a package in the list, the base system or what they depend on;
# one line names each failing command and its package.
#
#   test_setup_check.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir="$1"
work="$2"
. "$source_dir/scripts/lib.sh"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/bin"
bin="$(cd "$work/bin" && pwd)"
printf '#!/bin/sh\nexit 0\n' >"$bin/tavrin-handmade"
chmod +x "$bin/tavrin-handmade"
ln -s /usr/bin/ffmpeg "$bin/ffmpeg"
debian="$tavrin_debian_command_path"

# Runs the check with the list and table given; sets out (its standard error) and code.
check() {
    local search="$1" list="$2"
    shift 2
    local -a packages=() commands=("$@")
    read -ra packages <<<"$list"
    out="$(tavrin_check_commands "$search" packages commands 2>&1 >/dev/null)"
    code=$?
}

# what | search path | package list | command table entry | expected lines (| between lines)
cases=(
    "the base system's own, no list|$debian||sed: sed|"
    "on a merged /usr, sh found in /usr/bin as dpkg's /bin/sh|/usr/bin||dash: sh|"
    "through /etc/alternatives to a package the list installs|$debian|imagemagick|imagemagick: convert identify|"
    "a dependency of a listed package|$debian|g++|gcc: cc|"
    "installed by hand from a package not in the list|$debian|xvfb|wine: wine|setup: the command wine comes from the package wine, which is not in setup's package list"
    "a file no package owns|$bin:$debian|ffmpeg|ffmpeg: tavrin-handmade|setup: the command tavrin-handmade was not installed by setup ($bin/tavrin-handmade belongs to no package); it comes from the package ffmpeg"
    "a hand-made link in front of a listed package's file|$bin:$debian|ffmpeg|ffmpeg: ffmpeg|setup: the command ffmpeg was not installed by setup ($bin/ffmpeg belongs to no package); it comes from the package ffmpeg"
    "an alternative whose file comes from an unlisted package|$debian||coreutils: convert|setup: the command convert was not installed by setup (/usr/bin/convert-im6.q16 belongs to imagemagick-6.q16, which setup's package list does not install); it comes from the package coreutils"
    "a file of an unlisted package|$debian|ffmpeg|ffmpeg: Xvfb|setup: the command Xvfb was not installed by setup (/usr/bin/Xvfb belongs to xvfb, which setup's package list does not install); it comes from the package ffmpeg"
    "missing|$debian|ffmpeg|ffmpeg: tavrin-no-such-command|setup: the command tavrin-no-such-command is missing; it comes from the package ffmpeg"
    "its listed package not installed|$debian|tavrin-no-such-package|tavrin-no-such-package: tavrin-tool|setup: the command tavrin-tool is missing: its package tavrin-no-such-package is not installed"
    "one line for each failing command|$debian|ffmpeg|ffmpeg: ffmpeg tavrin-gone-1 sed tavrin-gone-2|setup: the command tavrin-gone-1 is missing; it comes from the package ffmpeg|setup: the command tavrin-gone-2 is missing; it comes from the package ffmpeg"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r what search list table expected <<<"$entry"
    expected="${expected//|/$'\n'}"
    check "$search" "$list" "$table"
    want=0
    [[ -n "$expected" ]] && want=1
    [[ "$code" == "$want" ]] || fail "$what: exit code $code, expected $want"
    [[ "$out" == "$expected" ]] || fail "$what: printed [$out], expected [$expected]"
done

# Setup's own list and table hold on this machine, which setup has set up.
out="$("$source_dir/scripts/setup.sh" --check 2>&1)"
code=$?
[[ "$code" == 0 && -z "$out" ]] || fail "setup.sh --check: exit code $code: $out"

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
