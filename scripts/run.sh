#!/usr/bin/env bash
# The run command: sets up, builds tavrin.exe and starts it with the given
# arguments.
#
#   scripts/run.sh [arguments of tavrin.exe]      e.g. scripts/run.sh --help
#
# The program is built as a player gets it: without debug information in
# tavrin.exe, which is kept beside it in tavrin.exe.debug. It is compiled with
# the test command's flags and compile cache, so that the two commands share
# build/windows without compiling it again.
#
# On Linux it runs under Wine, in its own prefix (build/windows/wine-run); an
# X server is started (Xvfb) only when DISPLAY is unset, and then sound goes
# to build/windows/wine-run/sound.raw. On Windows (Git Bash, MSYS2, Cygwin)
# the built build/windows/tavrin.exe runs as it is. Setup and build messages
# go to standard error; the exit code is the program's.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
exe="$tavrin_root/build/windows/tavrin.exe"

case "$(uname -s)" in
    MINGW* | MSYS* | CYGWIN*)
        if [[ ! -x "$exe" ]]; then
            echo "run.sh: build tavrin.exe on Debian first (scripts/run.sh there), then copy it here" >&2
            exit 1
        fi
        exec "$exe" "$@"
        ;;
esac

log="$tavrin_root/build/run.build.log"
mkdir -p "$tavrin_root/build"
{
    "$here/setup.sh" &&
        tavrin_use_ccache &&
        TAVRIN_STRIP_EXE=ON tavrin_configure_windows "$tavrin_root/build/windows" "${tavrin_build_flags[@]}" \
            -DTAVRIN_BENCH=OFF &&
        cmake --build "$tavrin_root/build/windows" -j "$(tavrin_jobs)" --target tavrin
} >"$log" 2>&1 || {
    tail -n 60 "$log" >&2
    echo "run.sh: setup or build failed (full log: $log)" >&2
    exit 1
}

. "$here/wine-bench.sh"
if [[ -n "${DISPLAY:-}" ]]; then
    export WINE_BENCH_DISPLAY=keep WINE_BENCH_SOUND=system
fi
wine_bench_start "$tavrin_root/build/windows/wine-run" >&2
if [[ "${WINE_BENCH_DISPLAY:-}" != keep ]] && { (($# == 0)) || [[ "$*" == "!" ]]; }; then
    # Without a display the window is drawn where nobody sees it: say so, and
    # how to look at it, before the launcher sits waiting for a click.
    echo "run.sh: no display, so tavrin.exe shows its window on the virtual display $DISPLAY, which nobody" \
        "sees; to look at it: DISPLAY=$DISPLAY import -window root tavrin.png (then open tavrin.png);" \
        "to see it live, run from a desktop or over ssh -X; Ctrl+C ends it" >&2
fi
set +e
wine "$exe" "$@"
code=$?
set -e
wine_bench_stop
exit "$code"
