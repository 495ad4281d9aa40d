#!/usr/bin/env bash
# The dungeon view of the forged grate game as the window shows it, drawn by
# the Vulkan raycast program, against the processor renderer's picture after
# the same input (tavrin_raycast_compare): at the start pose, after a mouse
# move of 120 counts to the right (20 raw records of 6 counts, each turning
# the view by 6 x 0.0025 radians), with the map laid over by M at zoom 4 and
# after two wheel notches (zoom 4.6). Outside the frame-rate box and the
# centre dot, at least 99 % of the pixels of each capture are within 3 of the
# processor's picture in every channel. The turn, the map and the zoom each
# change the picture: at least 500 more pixels of a capture are within that
# bound of the picture after its input than of the picture before it, and a
# turn of one count more or less is out of the bound. Mesa's device is a
# software one, where the program would draw the dungeon on the processor:
# raycastForceGpu keeps the raycast program, and the program
# keeps its own title (the processor renderer would have set the dungeon's
# line). The game runs with the Vulkan validation layer, which stays silent,
# and closes with exit code 0.
. "$(dirname "$0")/game_lib.sh"
game_config='{"width": 640, "raycastForceGpu": true}'
comparer="$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_raycast_compare.exe"
config="$(winpath "$dir/app/config.json")"

# Compares FILE with the processor's picture after STEPS (saved beside it as
# FILE.cpu.bmp); prints the comparer's line.
compare_capture() {
    local file="$1"
    shift
    wine "$comparer" --save "$(winpath "$file.cpu.bmp")" "$(winpath "$file")" "$config" "$@" </dev/null | tr -d '\r'
}

# The share of the comparer's LINE, in hundredths of a percent.
share_of() { sed -n 's/.* share=\([0-9]*\)\.\([0-9]\{4\}\).*/\1\2/p' <<<"$1" | sed 's/^0*//;s/^$/0/'; }

agrees() { local share; share="$(share_of "$1")"; [[ -n "$share" ]] && ((share >= 9900)); }

within_of() { sed -n 's/.* within=\([0-9]*\) .*/\1/p' <<<"$1"; }

# Captures into FILE until it agrees with the picture after the steps NEW and
# the picture after the steps BEFORE, the state before the input, leaves at
# least 500 more of its pixels out of bound (at most SECONDS; the steps are
# given as one word each). A zoom step changes only the map's strokes, about
# 1 % of the pixels: a stale frame may still be within the bound of the new
# picture, but not closer to it than to the old one. Prints the comparer's
# lines, the new first; fails when no capture did in time.
wait_for_picture() {
    local seconds="$1" file="$2" before="$3" new="$4"
    local deadline=$((SECONDS + seconds)) line="" old=""
    while ((SECONDS < deadline)); do
        if driver capture "$hwnd" "$(winpath "$file")" screen >/dev/null; then
            # shellcheck disable=SC2086
            line="$(compare_capture "$file" $new)"
            if agrees "$line"; then
                [[ "$before" == none ]] && { echo "$line"; return 0; }
                # shellcheck disable=SC2086
                old="$(compare_capture "$file" $before)"
                if [[ -n "$(within_of "$old")" ]] && (($(within_of "$line") - $(within_of "$old") >= 500)); then
                    printf '%s\n%s\n' "$line" "$old"
                    return 0
                fi
            fi
        fi
        sleep 0.2
    done
    printf '%s\n%s\n' "$line" "$old"
    return 1
}

# Reports a capture's lines (from wait_for_picture) under WHAT.
report() {
    echo "$1: $(head -1 <<<"$2")"
    [[ "$(wc -l <<<"$2")" -lt 2 ]] || echo "$1, against the picture before it: $(sed -n 2p <<<"$2")"
}

turn="$(printf 'look:6 %.0s' $(seq 20))"

if start_game grate; then
    # The start pose, once the fade into the maze is over.
    if lines="$(wait_for_picture 90 "$dir/start.bmp" none "")"; then
        report "start pose" "$lines"
        title="$(driver title "$hwnd" | tr -d '\r')"
        [[ "$title" == tavrin* && "$title" != *Edges:* ]] ||
            fail "start pose: the title '$title' is not the program's own: not drawn by the raycast program"

        driver mouse-move "$hwnd" 120 0 >/dev/null || fail "turn: mouse-move failed"
        if lines="$(wait_for_picture 60 "$dir/turned.bmp" "" "$turn")"; then
            report "turned by 120 counts" "$lines"
            # One count less or more in the last record is another picture:
            # the turn is known to the count.
            for other in look:5 look:7; do
                # shellcheck disable=SC2086
                other_line="$(compare_capture "$dir/turned.bmp" $(printf 'look:6 %.0s' $(seq 19)) "$other")"
                echo "turned, one count off ($other last): $other_line"
                if [[ -z "$(share_of "$other_line")" ]] || agrees "$other_line"; then
                    fail "turn: the picture one count off ($other) agrees as well: $other_line"
                fi
            done
        else
            fail "turn: the view turned by 120 counts did not show: $lines"
        fi

        driver key "$hwnd" M >/dev/null || fail "map: key failed"
        if lines="$(wait_for_picture 60 "$dir/map.bmp" "$turn" "$turn map")"; then
            report "map at zoom 4" "$lines"
        else
            fail "map: the map at zoom 4 did not show: $lines"
        fi

        driver wheel "$hwnd" 2 >/dev/null || fail "zoom: wheel failed"
        if lines="$(wait_for_picture 60 "$dir/zoomed.bmp" "$turn map" "$turn map wheel:2")"; then
            report "map after two wheel notches" "$lines"
        else
            fail "zoom: the map after two wheel notches did not show: $lines"
        fi
    else
        fail "start pose: the dungeon view did not show: $lines"
    fi
    close_game grate
fi

finish
