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

# step NAME MS [AT_MS KEY] -- CLIPS...: watches MS (pressing KEY at AT_MS) and
# checks the pictures are frames of CLIPS in order, ending on the last
# frame of the last clip, which stays.
step() {
    local name="$1" ms="$2" action=()
    shift 2
    if [[ "$1" != -- ]]; then
        action=("$1" "$2")
        shift 2
    fi
    shift
    local clips=("$@") last=-1 clip
    for clip in "${clips[@]}"; do last=$((last + $(wc -l <"$expected/$clip.frames"))); done
    driver watch "$hwnd" "$ms" "${action[@]}" >"$dir/$name.watch" || { fail "$name: watch failed"; return 1; }
    frames_seen "$dir/$name.watch" "${clips[@]}" >"$dir/$name.seen"
    check_playback "$name" "$dir/$name.seen" 1 "$last" >/dev/null ||
        { fail "$name: $(tr '\n' ' ' <"$dir/$name.seen")"; return 1; }
}

# Waits up to five seconds for FILE to be SIZE bytes long.
wait_size() {
    local file="$1" size="$2" tries=0
    until [[ -f "$file" && "$(stat -c %s "$file")" == "$size" ]]; do
        ((++tries < 50)) || return 1
        sleep 0.1
    done
}

# No warning but the cursors' (the forged game has no cursor archive): a
# failing script target, save, load or intro video each warns.
no_warnings() {
    local warnings
    warnings="$(grep WARNING "$game/stderr.txt" 2>/dev/null | grep -v 'Failed to initialize cursors' || true)"
    [[ -z "$warnings" ]] || fail "$1: $(head -n 3 <<<"$warnings")"
}

printf 'tavrin-basement-1 stale\n' >"$game/save.3.tavrin"
if start_game session; then
    step menu 2000 -- menu
    # The room hotspot plays B; Escape while it plays is dropped, and B's
    # last frame stays.
    driver click "$hwnd" "$roomX" "$anyY" >/dev/null || fail "room click failed"
    step room-b 3500 500 ESCAPE -- menu roomb
    distinct="$(awk '$2 ~ /^[0-9]+$/ && $2 >= 2 {print $2}' "$dir/room-b.seen" | sort -u | wc -l)"
    ((distinct >= 3)) || fail "room B: only $distinct of its frames were seen: $(tr '\n' ' ' <"$dir/room-b.seen")"
    grep -q ' action' "$dir/room-b.watch" || fail "room B: Escape was not pressed"

    step game-menu 2000 100 ESCAPE -- roomb gmenu
    driver click "$hwnd" 320 "$saveY" >/dev/null || fail "save click failed"
    wait_size "$game/save.3" 1315 || fail "save: save.3 is not 1315 bytes: $(stat -c %s "$game/save.3" 2>&1)"
    sleep 0.5
    [[ ! -e "$game/save.3.tavrin" ]] || fail "save: the stale save.3.tavrin is still there"
    [[ ! -e "$game/save.3.tmp" ]] || fail "save: save.3.tmp was left behind"
    # The menu stays after saving.
    step saved 1000 -- gmenu

    step back-to-b 3500 100 ESCAPE -- gmenu roomb
    driver click "$hwnd" 320 "$anyY" >/dev/null || fail "room C click failed"
    step room-c 2500 -- roomb roomc
    step menu-over-c 2000 100 ESCAPE -- roomc gmenu
    # Load: the save remembers room B.
    driver click "$hwnd" 320 "$loadY" >/dev/null || fail "load click failed"
    step loaded 3500 -- gmenu roomb
    [[ "$(stat -c %s "$game/save.3")" == 1315 ]] || fail "load: save.3 changed size"
    close_game session
    no_warnings "first run"
fi

if start_game session; then
    step second-menu 2000 -- menu
    # Escape on the main menu changes nothing: the menu's last frame stays.
    step second-escape 1500 100 ESCAPE -- menu
    if [[ "$(awk '$2 != "action"' "$dir/second-escape.seen" | wc -l)" != 1 ]]; then
        fail "Escape on the main menu changed the picture: $(tr '\n' ' ' <"$dir/second-escape.seen")"
    fi
    driver click "$hwnd" "$newGameX" "$anyY" >/dev/null || fail "new game click failed"
    step intro 5000 -- menu in1 in2 in3 f_1bc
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
