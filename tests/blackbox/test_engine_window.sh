#!/usr/bin/env bash
# "tavrin.exe !" in a data folder opens the game window (class tavrinClass)
# with a 2:1 client area sized from `width`; closing it ends the process with
# exit code 0 and leaves config.json beside the executable with the window's
# keys, with a booting script, a broken one or none. A position beyond the
# screen is pulled back onto it. A full-screen start covers the monitor and
# keeps the windowed width.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"

# The first view is loaded at start: the data folder holds a forged game's
# room and intro archives (FH with f_1bc, INTRO with davedi).
app_with_game_data "$dir"

# Starts the game with config.json holding JSON; sets hwnd, width, height, pid.
start_game() {
    local json="$1" what="$2"
    printf '%s' "$json" >"$dir/app/config.json"
    start_window "$what" "$dir/data" tavrinClass '!'
}

# Closes the window and checks the exit code.
close_game() {
    local what="$1" code
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || { fail "$what: close failed"; return 1; }
    [[ "$code" == 0 ]] || fail "$what: exit code $code after closing, expected 0"
}

# configured width | client size | width saved
while read -r configured size saved; do
    what="width $configured"
    start_game "{\"width\": $configured, \"x\": 20, \"y\": 30, \"display\": 1}" "$what" || continue
    [[ "${width}x${height}" == "$size" ]] || fail "$what: client area $width x $height, expected $size"
    [[ "$(window_title "$hwnd")" == "tavrin $TAVRIN_VERSION" ]] || fail "$what: window title"
    close_game "$what"
    [[ "$(config_value width)" == "$saved" ]] || fail "$what: saved width $(config_value width), expected $saved"
    [[ "$(config_value x)" == 20 && "$(config_value y)" == 30 ]] ||
        fail "$what: saved position $(config_value x),$(config_value y), expected 20,30"
    [[ -e "$dir/app/config.json" && ! -e "$dir/data/config.json" ]] || fail "$what: config.json not beside tavrin.exe"
done <<'CASES'
640 640x320 640
641 642x321 642
1000 1000x500 1000
0 640x320 640
"wide" 640x320 640
CASES

# A position far beyond any monitor, and a display number beyond 32 bits (no
# monitor has it, so the primary one is taken): the window opens where it can
# be reached, 100 pixels in from the monitor's right edge with its top on the
# screen, and that position is what is saved.
what="position beyond the screen"
if start_game '{"width": 640, "x": 9223372036854775807, "y": -9223372036854775808, "display": 4294967297}' "$what"; then
    [[ "${width}x${height}" == 640x320 ]] || fail "$what: client area $width x $height"
    close_game "$what"
    screen_width="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {split($2, s, "x"); print s[1]}')" || screen_width=""
    if [[ ! "$screen_width" =~ ^[0-9]+$ ]]; then
        fail "$what: no screen width from xdpyinfo (read \"$screen_width\")"
    else
        [[ "$(config_value x)" == $((screen_width - 100)) && "$(config_value y)" == 0 ]] ||
            fail "$what: saved position $(config_value x),$(config_value y), expected $((screen_width - 100)),0"
    fi
fi

# A data folder whose SCRIPT.QSX boots (one queued video, then an input loop)
# and one whose script is not a script: both run and close normally.
# name | script bytes
while read -r name bytes; do
    what="script $name"
    rm -f "$dir/data/SCRIPT.QSX"
    printf "$bytes" >"$dir/data/SCRIPT.QSX"
    start_game '{"width": 640}' "$what" || continue
    [[ "${width}x${height}" == 640x320 ]] || fail "$what: client area $width x $height"
    close_game "$what"
done <<'CASES'
booting \x09\x01\x00\x0b\x2a
broken \xff\xff\xff
CASES
rm -f "$dir/data/SCRIPT.QSX"

# Full screen on start: the window covers the whole screen of the bench, the
# remembered windowed width stays.
what="full screen"
if start_game '{"width": 800, "fullscreen": true}' "$what"; then
    screen="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}' | tr x ' ')" || screen=""
    # The window is shown first and switched to full screen right after: on a
    # busy machine the first look may come in between.
    covers_screen() {
        [[ "$width $height" == "$screen" ]] && return 0
        read -r width height < <(driver client-size "$hwnd" | tr -d '\r')
        [[ "$width $height" == "$screen" ]]
    }
    # Without the screen's size there is nothing to compare the window with.
    if [[ ! "$screen" =~ ^[0-9]+\ [0-9]+$ ]]; then
        fail "$what: no screen size from xdpyinfo (read \"$screen\")"
    else
        wait_until 30 covers_screen || fail "$what: client area $width x $height, screen $screen"
    fi
    close_game "$what"
    [[ "$(config_value fullscreen)" == true ]] || fail "$what: fullscreen not kept"
    [[ "$(config_value width)" == 800 ]] || fail "$what: saved width $(config_value width), expected 800"
fi
finish
