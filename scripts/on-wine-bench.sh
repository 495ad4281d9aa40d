#!/usr/bin/env bash
# Runs one command on a Wine bench of its own (scripts/wine-bench.sh): its own
# Xvfb display, Wine prefix, wine server and sound sink, so that several such
# commands can run side by side.
#
#   scripts/on-wine-bench.sh BENCH COMMAND [ARGS...]
#
# BENCH is the bench's folder, emptied first. The prefix is copied from the
# template in WINE_BENCH_TEMPLATE (default: the folder "template" beside
# BENCH), which the first bench to need it makes with wineboot. The command
# sees DISPLAY, WINEPREFIX, TAVRIN_SOUND_FILE and the rest of the bench's
# variables. Afterwards the bench's programs are ended (wineserver -k for its
# prefix, its Xvfb by process id) and its prefix removed; a passing command's
# whole bench goes, a failing one keeps its logs and sound file for a look,
# as TAVRIN_KEEP_TEST_TMP=1 keeps everything. The exit code is the command's.
#
# Each step of the bench's start and the command's end are noted with the time
# in BENCH/steps.log.
#
# When this script is killed (a test's time limit), a watcher it started ends
# the bench's programs all the same.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/wine-bench.sh"

if (($# < 2)); then
    echo "usage: on-wine-bench.sh BENCH COMMAND [ARGS...]" >&2
    exit 2
fi
bench="$(realpath -m "$1")"
shift
export WINE_BENCH_TEMPLATE="${WINE_BENCH_TEMPLATE:-$(dirname "$bench")/template}"
# Tests never share the caller's display, whatever the caller has.
unset WINE_BENCH_DISPLAY
if [[ -d "$bench" ]]; then
    chmod -R u+w "$bench" 2>/dev/null
    rm -rf "$bench"
fi
mkdir -p "$bench"

watcher=""
cleanup() {
    if [[ -n "$watcher" ]]; then
        kill "$watcher" 2>/dev/null
        wait "$watcher" 2>/dev/null
        watcher=""
    fi
    wine_bench_stop
}

if ! wine_bench_start "$bench" >"$bench/start.log" 2>&1; then
    cat "$bench/start.log" >&2
    cleanup
    exit 1
fi
# The watcher outlives this script only when it is killed: then it ends the
# bench's wine server (and with it every Windows program of the bench) and
# its X server. Its output goes nowhere, so that nobody waits on it.
setsid bash -c '
    tail --pid="$1" -f /dev/null
    WINEPREFIX="$2" wineserver -k
    [[ -z "$3" ]] || kill "$3"
' wine-bench-watcher "$$" "$WINEPREFIX" "$wine_bench_xvfb_pid" >/dev/null 2>&1 </dev/null &
watcher=$!

"$@"
code=$?
wine_bench_step "command ended (status $code)"
cleanup
if ((code != 0)); then
    echo "on-wine-bench: the command exited with status $code; the bench's logs are in $bench" >&2
fi
if [[ "${TAVRIN_KEEP_TEST_TMP:-0}" != 1 ]]; then
    if ((code == 0)); then
        rm -rf "$bench"
    else
        rm -rf "$bench/prefix"
    fi
fi
exit "$code"
