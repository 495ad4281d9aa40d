#!/usr/bin/env bash
# The dungeon as a player sees it under Wine: the forged grate game in its
# 640 x 320 window, on each path side by side (the one the device gets by
# itself, the processor renderer on Mesa's software device, and the raycast
# program kept by raycastForceGpu). Once the start pose shows (its capture
# agrees with the processor renderer's picture as the black-box picture test
# measures it), the view turns with the mouse (6 counts before every capture)
# while the driver counts the pictures the screen shows; each run prints its
# captures, changes and seconds, and the changes a second. The load average
# is printed beside each path. With TAVRIN_TRACE_PRESENTS=1 the game also runs
# with Wine's Vulkan trace (which slows it a little), and each path prints the
# presents the program itself made in its longest unbroken stretch of turning
# (no gap of 40 ms): its calls of vkQueuePresentKHR, timed by Wine. Run from
# build/windows with the Windows build's programs:
#   scripts/on-wine-bench.sh /tmp/bench env TAVRIN_EXE=$PWD/tavrin.exe \
#     TAVRIN_DRIVER=$PWD/tests/driver/tavrin_driver.exe TAVRIN_SOURCE_DIR=$SRC \
#     TAVRIN_TEST_TMP=/tmp/bench-tmp bash $SRC/bench/win32/dungeon_window_pictures.sh [RUNS] [MS]
runs="${1:-3}"
ms="${2:-5000}"
set -- # game_lib.sh reads no arguments
. "$TAVRIN_SOURCE_DIR/tests/blackbox/game_lib.sh"
unset VK_INSTANCE_LAYERS # speed, not validation
comparer="$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_raycast_compare.exe"

start_pose_shown() {
    driver capture "$hwnd" "$(winpath "$dir/start.bmp")" screen >/dev/null || return 1
    line="$(wine "$comparer" "$(winpath "$dir/start.bmp")" "$(winpath "$dir/app/config.json")" </dev/null | tr -d '\r')"
    share="$(sed -n 's/.* share=\([0-9]*\)\.\([0-9]\{4\}\).*/\1\2/p' <<<"$line" | sed 's/^0*//;s/^$/0/')"
    [[ -n "$share" ]] && ((share >= 9900))
}

for force in false true; do
    game_config="{\"width\": 640, \"raycastForceGpu\": $force}"
    # Only the game gets the trace; the bench's own setting stays for the rest.
    game_debug="${WINEDEBUG:-}"
    [[ "${TAVRIN_TRACE_PRESENTS:-0}" == 1 ]] && game_debug=+timestamp,+vulkan
    WINEDEBUG="$game_debug" start_game grate || continue
    if wait_until 120 start_pose_shown; then
        echo "raycastForceGpu $force: start pose $line"
        echo "  load: $(cut -d' ' -f1-3 /proc/loadavg)"
        for ((run = 0; run < runs; run++)); do
            counted="$(driver pictures "$hwnd" "$ms" 6 | tr -d '\r')"
            read -r _ captures _ changes _ seconds <<<"$counted"
            echo "  $counted: $(python3 -c "print(f'{$changes / $seconds:.1f}')") pictures/s (captures $(python3 -c "print(f'{$captures / $seconds:.1f}')")/s)"
        done
        echo "  load: $(cut -d' ' -f1-3 /proc/loadavg)"
        if [[ "${TAVRIN_TRACE_PRESENTS:-0}" == 1 ]]; then
            # The game's standard error (Wine's trace) is the driver's start.err.
            grep -a 'trace:vulkan:thunk64_vkQueuePresentKHR' "$dir/games/grate/start.err" | cut -d: -f1 |
                python3 -c '
import sys
times = [float(line) for line in sys.stdin]
best, start = (0, 0), 0
for i in range(1, len(times) + 1):
    if i == len(times) or times[i] - times[i - 1] >= 0.040:
        if i - 1 - start > best[1] - best[0]:
            best = (start, i - 1)
        start = i
first, last = best
if last > first:
    span = times[last] - times[first]
    print(f"  program presents: {last - first + 1} in {span:.3f} s of unbroken turning: {(last - first) / span:.2f}/s")
else:
    print("  program presents: none traced")
'
        fi
    else
        fail "raycastForceGpu $force: the start pose did not show: $line"
    fi
    driver close "$hwnd" 30000 >/dev/null || fail "close"
done
finish
