#!/usr/bin/env bash
# A whole game session on the forged game laid out as the real one, watched
# from the X screen at the window's size (640, band shown 1:1):
# the room hotspot of the main menu plays room B, and Escape while it plays
# changes nothing; Escape opens the game menu; Save writes save.3 (the whole
# 1,315 variables) and removes a stale save.3.tavrin beside it; Escape goes
# back to B; a hotspot leads to C; Escape and Load bring B back (the room the
# save remembers). A second run: Escape on the main menu changes nothing; the
# new-game hotspot plays the three intro videos in order, then the first
# room's still stays, with no warning.
. "$(dirname "$0")/game_lib.sh"
game="$dir/games/session"

# Client points: the band's rows 80-399 are the client's rows 0-319. The main
# menu's new game is the left half, its room hotspot the right half; the game
# menu's rows are Save, Load and Resume from the top.
newGameX=100 roomX=500 anyY=250
saveY=50 loadY=150

# step NAME STAY_MS [AT ACTION]... -- CLIPS...: watches, taking each ACTION
# (a key, or CLICK:X,Y) in order at its AT (now, or when one of the frames
# INDEX[,INDEX...] of CLIPS first shows), until the last frame of the last
# clip has shown for STAY_MS after the last action (at most two minutes), and
# checks the pictures are frames of CLIPS in order, ending on that frame,
# which stays. A click that starts a video is taken by the watch itself, so
# that no frame goes by before the watch looks.
step() {
    local name="$1" stay="$2" actions=() at index colours
    shift 2
    while [[ "$1" != -- ]]; do
        actions+=("$1" "$2")
        shift 2
    done
    shift
    local clips=("$@") last=-1 clip i
    for clip in "${clips[@]}"; do last=$((last + $(wc -l <"$expected/$clip.frames"))); done
    for ((i = 0; i < ${#actions[@]}; i += 2)); do
        at="${actions[i]}"
        if [[ "$at" == now ]]; then
            actions[i]=0
            continue
        fi
        colours=""
        for index in ${at//,/ }; do colours+="${colours:+,}$(clip_colour "$index" "${clips[@]}")"; done
        actions[i]="=$colours"
    done
    driver watch "$hwnd" 120000 "${actions[@]}" until "$(clip_colour "$last" "${clips[@]}")" "$stay" \
        >"$dir/$name.watch" || { fail "$name: watch failed"; return 1; }
    frames_seen "$dir/$name.watch" "${clips[@]}" >"$dir/$name.seen"
    check_playback "$name" "$dir/$name.seen" 1 "$last" >/dev/null ||
        { fail "$name: $(tr '\n' ' ' <"$dir/$name.seen")"; return 1; }
}

# Waits up to 30 s for FILE to be SIZE bytes long.
file_size_is() { [[ -f "$1" && "$(stat -c %s "$1")" == "$2" ]]; }
wait_size() { wait_until 30 file_size_is "$1" "$2"; }

# No warning but the cursors' (the forged game has no cursor archive): a
# failing script target, save, load or intro video each warns.
no_warnings() {
    local warnings
    warnings="$(grep WARNING "$game/stderr.txt" 2>/dev/null | grep -v 'Failed to initialize cursors' || true)"
    [[ -z "$warnings" ]] || fail "$1: $(head -n 3 <<<"$warnings")"
}

printf 'tavrin-basement-1 stale\n' >"$game/save.3.tavrin"
if start_game session; then
    step menu 1500 -- menu
    # The room hotspot plays B; Escape while it plays (from its second frame
    # on) is dropped, and B's last frame stays.
    step room-b 1500 now "CLICK:$roomX,$anyY" 3,4,5,6,7,8 ESCAPE -- menu roomb
    distinct="$(awk '$2 ~ /^[0-9]+$/ && $2 >= 2 {print $2}' "$dir/room-b.seen" | sort -u | wc -l)"
    ((distinct >= 3)) || fail "room B: only $distinct of its frames were seen: $(tr '\n' ' ' <"$dir/room-b.seen")"
    grep -q ' action ESCAPE' "$dir/room-b.watch" || fail "room B: Escape was not pressed"

    step game-menu 1500 now ESCAPE -- roomb gmenu
    driver click "$hwnd" 320 "$saveY" >/dev/null || fail "save click failed"
    wait_size "$game/save.3" 1315 || fail "save: save.3 is not 1315 bytes: $(stat -c %s "$game/save.3" 2>&1)"
    # (The click returns once the game has handled it, save and all.)
    driver idle "$hwnd" >/dev/null || true
    [[ ! -e "$game/save.3.tavrin" ]] || fail "save: the stale save.3.tavrin is still there"
    [[ ! -e "$game/save.3.tmp" ]] || fail "save: save.3.tmp was left behind"
    # The menu stays after saving.
    step saved 1000 -- gmenu

    step back-to-b 1500 now ESCAPE -- gmenu roomb
    step room-c 1500 now "CLICK:320,$anyY" -- roomb roomc
    step menu-over-c 1500 now ESCAPE -- roomc gmenu
    # Load: the save remembers room B.
    step loaded 1500 now "CLICK:320,$loadY" -- gmenu roomb
    [[ "$(stat -c %s "$game/save.3")" == 1315 ]] || fail "load: save.3 changed size"
    close_game session
    no_warnings "first run"
fi

if start_game session; then
    step second-menu 1500 -- menu
    # Escape on the main menu changes nothing: the menu's last frame stays.
    step second-escape 1500 now ESCAPE -- menu
    if [[ "$(awk '$2 != "action"' "$dir/second-escape.seen" | wc -l)" != 1 ]]; then
        fail "Escape on the main menu changed the picture: $(tr '\n' ' ' <"$dir/second-escape.seen")"
    fi
    step intro 1500 now "CLICK:$newGameX,$anyY" -- menu in1 in2 in3 f_1bc
    python3 - "$dir/intro.seen" <<'PY' || fail "intro: $(tr '\n' ' ' <"$dir/intro.seen")"
import sys
seen = {int(v) for ms, v in (line.split() for line in open(sys.argv[1]) if line.strip()) if v.isdigit()}
# Frames 2-5, 6-9 and 10-13 are the three intro videos, 14 the still.
for first, name in ((2, 'in1'), (6, 'in2'), (10, 'in3')):
    if len(seen & set(range(first, first + 4))) < 2:
        sys.exit(f'{name}: fewer than two of its frames seen')
PY
    close_game session
    no_warnings "second run"
fi

finish
