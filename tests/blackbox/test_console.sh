#!/usr/bin/env bash
# The debug console over the game window: ~ shows the overlay with the log's
# rows, typed characters appear in the prompt row, LIST of a fixture archive,
# PLAY of one of its clips and HELP add their rows, SOLVE closes the console,
# and ~ hides the overlay again.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"

# The forged game's FH holds twelve videos for LIST.
app_with_game_data "$dir"
printf '{"width": 1200, "x": 0, "y": 0}' >"$dir/app/config.json"

start_window game "$dir/data" tavrinClass '!' || finish

# Prints "EXTENT PROMPT" of a captured overlay: the lowest pixel row holding
# white log text (the log fills the view from the top) and the number of
# white pixels in the prompt band at the bottom.
text_rows() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
def white_in_row(y):
    p = offset + (height - 1 - y) * stride
    return sum(1 for x in range(8, width - 8) if data[p + 3*x: p + 3*x + 3] == b"\xff\xff\xff")
rows = [white_in_row(y) for y in range(height)]
prompt = sum(rows[height - 32:height - 6])
extent = max([y for y in range(8, height - 40) if rows[y]] or [0])
print(extent, prompt)
PY
}

# Captures the overlay once the game has handled what was sent to it and
# repainted (the driver's idle), and prints its text_rows.
overlay_shot() {
    local name="$1"
    driver idle "$overlay" >/dev/null || true
    driver capture "$overlay" "$(winpath "$dir/$name.bmp")" >/dev/null || { fail "capture $name failed"; return 1; }
    text_rows "$dir/$name.bmp"
}

# Prints the fewest white pixels in the prompt row: the block caret blinks
# (on and off every half second), so series of eight captures 130 ms apart
# (about a second) are taken until two captures differ there, one with the
# caret and one without (at most five series); returns 1 when none did.
prompt_without_caret() {
    local least="" most="" prompt series shot
    for series in 1 2 3 4 5; do
        rm -f "$dir/prompt-"*.bmp
        driver captures "$overlay" "$(winpath "$dir/prompt")" 8 130 window >/dev/null || return 1
        for shot in "$dir/prompt-"*.bmp; do
            read -r _ prompt < <(text_rows "$shot")
            if [[ -z "$least" ]] || ((prompt < least)); then least="$prompt"; fi
            if [[ -z "$most" ]] || ((prompt > most)); then most="$prompt"; fi
        done
        ((most > least)) && break
    done
    echo "$least"
    ((most > least))
}

# The first view's animation logs its end when it is over, and the measures
# below need a quiet log: the console opens once the window shows the
# animation's last frame (for a second), and two shots of the log agree.
last_frame="$(tail -n 1 "$dir/games/expected/davedi.frames")"
driver watch "$hwnd" 120000 until "$last_frame" 1000 >"$dir/intro.watch" || fail "watching the first view failed"
grep -q " limit" "$dir/intro.watch" && fail "the first view's animation did not end on its last frame"
driver key "$hwnd" OEM_3 >/dev/null
if read -r overlay ow oh < <(driver wait-window tavrinConsoleOverlay 60000 "$pid"); then
    [[ "${ow}x${oh}" == 1200x600 ]] || fail "overlay $ow x $oh, expected the client area 1200x600"
    read -r extent0 prompt0 < <(overlay_shot open)
    for _ in $(seq 15); do
        read -r settled _ < <(overlay_shot open)
        [[ "$settled" == "$extent0" ]] && break
        extent0="$settled"
    done
    (( extent0 > 8 )) || fail "the open console shows no log rows"
    prompt0="$(prompt_without_caret)" || fail "the caret did not blink in the prompt row"
    driver text "$hwnd" "abcdef" >/dev/null
    read -r extent1 _ < <(overlay_shot typed)
    prompt1="$(prompt_without_caret)" || fail "the caret did not blink in the prompt row"
    (( prompt1 > prompt0 + 20 )) || fail "typed characters did not appear in the prompt row ($prompt0 -> $prompt1)"
    # On a slow machine the first view's last log row can still come between
    # the two shots: then one more character must leave the log where it is.
    typed=6
    for _ in 1 2; do
        [[ "$extent1" == "$extent0" ]] && break
        extent0="$extent1"
        driver text "$hwnd" "g" >/dev/null
        typed=$((typed + 1))
        read -r extent1 _ < <(overlay_shot typed)
    done
    [[ "$extent1" == "$extent0" ]] || fail "typing moved the log ($extent0 -> $extent1)"
    # LIST adds fourteen rows (echo, count, twelve names), HELP twenty-five.
    driver text "$hwnd" "$(printf '\b%.0s' $(seq "$typed"))list fh"$'\r' >/dev/null
    read -r extent2 _ < <(overlay_shot list)
    line=$(( (extent2 - extent0) / 14 ))
    (( line >= 8 && line <= 32 )) || fail "LIST added no fourteen rows ($extent0 -> $extent2)"
    # Rows that reach the bottom of the view scroll it: a check of how far the
    # log grew also accepts a log down to the last row that fits.
    last_row=$(( oh - 40 - line ))
    # PLAY hides the console, plays the clip to its end and shows the console
    # again with at least the echo, the saving line and both playback lines.
    # (text returns once the game took Enter: the clip plays or has played.)
    driver text "$hwnd" $'play fh/clipa\r' >/dev/null
    driver wait-window tavrinConsoleOverlay 60000 "$pid" >/dev/null 2>&1 || fail "the overlay did not come back after PLAY"
    read -r extent_play _ < <(overlay_shot play)
    (( extent_play - extent2 >= 4 * line || extent_play >= last_row )) ||
        fail "PLAY added too few rows ($extent2 -> $extent_play, line $line)"
    extent2="$extent_play"
    driver text "$hwnd" $'HELP\r' >/dev/null
    read -r extent3 _ < <(overlay_shot help)
    # HELP's rows may reach the bottom of the view too: the log must have
    # grown by fifteen rows or down to the last row that fits.
    (( extent3 - extent2 >= 15 * line || extent3 >= last_row )) ||
        fail "HELP added too few rows ($extent2 -> $extent3, line $line)"
    cmp -s "$dir/play.bmp" "$dir/help.bmp" && fail "HELP changed nothing on screen"
    # SOLVE closes the console (the forged game runs no script: nothing to solve).
    driver text "$hwnd" $'solve\r' >/dev/null
    driver wait-window tavrinConsoleOverlay 500 "$pid" >/dev/null 2>&1 && fail "the overlay stayed visible after SOLVE"
    driver key "$hwnd" OEM_3 >/dev/null
    driver wait-window tavrinConsoleOverlay 60000 "$pid" >/dev/null 2>&1 || fail "~ did not show the overlay again"
    driver key "$hwnd" OEM_3 >/dev/null
    driver wait-window tavrinConsoleOverlay 500 "$pid" >/dev/null 2>&1 && fail "~ did not hide the overlay"
else
    fail "~ did not show the console overlay"
fi

code="$(driver close "$hwnd" 30000)" || fail "closing failed"
[[ "$code" == 0 ]] || fail "exit code $code"
finish
