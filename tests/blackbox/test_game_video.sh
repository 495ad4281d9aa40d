#!/usr/bin/env bash
# A forged game on screen, watched from the X screen at the window's size
# (width 640, band shown 1:1): the boot plays the first room's video frame by
# frame and keeps its last frame still; a transition's two videos play in
# order with the first one's last frame held through the script's SLEEP;
# SPACE skips a long video to its last frame; without SCRIPT.QSX the intro
# view animates once and stays, and the typed phrase leaves it; closing mid-video ends the program with exit
# code 0. Every run has the Vulkan validation layer on, and it stays silent.
. "$(dirname "$0")/game_lib.sh"

# Each watch goes on (at most two minutes) until the picture has shown the
# last frame it waits for for two seconds on end, which is how long that
# frame must stay; an action is taken when a given frame first shows.

# Boot shows the first room's video, then its last frame stays.
if start_game boot; then
    driver watch "$hwnd" 120000 until "$(clip_colour 7 room1)" 2000 >"$dir/boot.watch" || fail "boot: watch failed"
    frames_seen "$dir/boot.watch" room1 >"$dir/boot.seen"
    check_playback boot "$dir/boot.seen" 4 7 >/dev/null || fail "boot: $(cat "$dir/boot.seen" | tr '\n' ' ')"
    close_game boot
fi

# Two videos with SLEEP 500 between: the first's last frame stays ~1.5 s.
if start_game two; then
    driver watch "$hwnd" 120000 until "$(clip_colour 7 clipa clipb)" 2000 >"$dir/two.watch" || fail "two: watch failed"
    frames_seen "$dir/two.watch" clipa clipb >"$dir/two.seen"
    check_playback two "$dir/two.seen" 4 7 >/dev/null || fail "two: $(cat "$dir/two.seen" | tr '\n' ' ')"
    held="$(python3 - "$dir/two.seen" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
a = next((int(ms) for ms, v in rows if v == '3'), None)
b = next((int(ms) for ms, v in rows if v.isdigit() and int(v) >= 4), None)
print(-1 if a is None or b is None else b - a)
PY
)"
    ((held >= 1300 && held <= 3000)) || fail "two: the first video's last frame stayed $held ms, expected about 1500"
    close_game two
fi

# SPACE, pressed when the third frame (or one of the next fifty) of a
# 100-frame video at 10 frames per second shows, skips it: its last frame is
# up within a second.
if start_game long; then
    driver watch "$hwnd" 120000 "=$(clip_colours 2 52 long)" SPACE until "$(clip_colour 99 long)" 2000 \
        >"$dir/long.watch" || fail "long: watch failed"
    frames_seen "$dir/long.watch" long >"$dir/long.seen"
    settled="$(check_playback long "$dir/long.seen" 2 99)" || fail "long: $(cat "$dir/long.seen" | tr '\n' ' ')"
    pressed="$(awk '$2 == "action" {print $1}' "$dir/long.seen")"
    if [[ -n "$settled" && -n "$pressed" ]]; then
        ((settled > pressed && settled - pressed <= 1000)) ||
            fail "long: last frame at $settled ms, SPACE at $pressed ms"
    fi
    close_game long
fi

# Without SCRIPT.QSX the intro view animates once and stays on its last frame.
if start_game intro; then
    driver watch "$hwnd" 120000 until "$(clip_colour 79 davedi)" 2000 >"$dir/intro.watch" || fail "intro: watch failed"
    frames_seen "$dir/intro.watch" davedi >"$dir/intro.seen"
    check_playback intro "$dir/intro.seen" 3 79 >/dev/null || fail "intro: $(cat "$dir/intro.seen" | tr '\n' ' ')"
    close_game intro
fi

# Without SCRIPT.QSX the phrase typed on the intro leaves it for the first
# room's still view (typed in capitals: letters count lower-cased).
if start_game intro; then
    driver watch "$hwnd" 120000 until "$(clip_colour 79 davedi)" 1000 >"$dir/phrase-intro.watch" ||
        fail "phrase: watch failed"
    driver text "$hwnd" MISTRALCOPPERFIN || fail "phrase: typing failed"
    driver watch "$hwnd" 120000 until "$(clip_colour 0 f_1fb)" 2000 >"$dir/phrase.watch" || fail "phrase: watch failed"
    frames_seen "$dir/phrase.watch" f_1fb >"$dir/phrase.seen"
    [[ "$(tail -n 1 "$dir/phrase.seen" | awk '{print $2}')" == 0 ]] ||
        fail "phrase: the first room's still is not shown: $(tr '\n' ' ' <"$dir/phrase.seen")"
    close_game intro
fi

# Closing in the middle of a video (when its third frame, or one of the next
# fifty, shows) ends the program with exit code 0.
if start_game long; then
    driver watch "$hwnd" 120000 "=$(clip_colours 2 52 long)" CLOSE >"$dir/close.watch" || fail "close: watch failed"
    grep -q ' action CLOSE' "$dir/close.watch" || fail "close: the video's middle never showed"
    grep -q ' gone' "$dir/close.watch" || fail "close: the window stayed open: $(tr '\n' ' ' <"$dir/close.watch")"
    code="$(sed -n 's/^exit //p' "$dir/close.watch" | tr -d '\r')"
    [[ -n "$code" ]] || fail "close: the program did not end"
    [[ "$code" == 0 ]] || fail "close: exit code $code"
    layers_silent long
fi

finish
