#!/usr/bin/env bash
# A forged game on screen, watched from the X screen at the window's size
# (width 640, band shown 1:1): the boot plays the first room's video frame by
# frame and keeps its last frame still; a transition's two videos play in
# order with the first one's last frame held through the script's SLEEP;
# SPACE skips a long video to its last frame; without SCRIPT.QSX the intro
# view animates once and stays, and the typed phrase leaves it; closing mid-video ends the program with exit
# code 0. Every run has the Vulkan validation layer on, and it stays silent.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
driver() { wine "$TAVRIN_DRIVER" "$@" </dev/null; }
export VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation

mkdir -p "$dir/app"
cp "$TAVRIN_EXE" "$dir/app/tavrin.exe"
run_in "$dir" "$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_game_fixtures.exe" "$(winpath "$dir/games")"
if [[ "$run_code" != 0 ]]; then
    fail "game fixtures: $(cat "$dir/err.txt")"
    finish
fi
expected="$dir/games/expected"

# Starts GAME; sets pid and hwnd.
start_game() {
    local game="$1"
    printf '{"width": 640}' >"$dir/app/config.json"
    pid="$(start_program "$dir/games/$game" "$dir/app/tavrin.exe" '!')" || { fail "$game: start failed"; return 1; }
    local width height
    read -r hwnd width height < <(driver wait-window tavrinClass 30000 "$pid" | tr -d '\r') ||
        { fail "$game: no window"; driver kill "$pid" >/dev/null || true; return 1; }
    [[ "${width}x${height}" == 640x320 ]] || fail "$game: client area ${width}x${height}"
}

# Closes the game and checks the exit code and the validation layer's silence.
close_game() {
    local game="$1" code
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || { fail "$game: close failed"; return 1; }
    [[ "$code" == 0 ]] || fail "$game: exit code $code after closing"
    layers_silent "$game"
}

layers_silent() {
    local game="$1" file
    for file in "$dir/games/$game/stdout.txt" "$dir/games/$game/stderr.txt" "$dir/games/$game/start.err"; do
        if [[ -f "$file" ]] && grep -q -E 'Validation (Error|Warning|Performance Warning)|SYNC-HAZARD' "$file"; then
            fail "$game: the validation layer reported: $(grep -m 3 -E 'Validation|SYNC-HAZARD' "$file")"
        fi
    done
}

# Reads a watch log against the frame colours of the clips named; prints one
# line per change: "MS INDEX" (the frame's index over the clips in order) or
# "MS mixed"/"MS other" for pictures that are no frame. The watch's action and
# end lines pass through as they are.
frames_seen() {
    local log="$1"
    shift
    local lists=()
    for clip in "$@"; do lists+=("$expected/$clip.frames"); done
    python3 - "$log" "${lists[@]}" <<'PY'
import sys
log, lists = sys.argv[1], sys.argv[2:]
colours = []
for path in lists:
    colours += [line.strip() for line in open(path) if line.strip()]
for line in open(log):
    parts = line.replace('\r', '').split()
    if len(parts) < 2:
        continue
    ms, what = parts[0], parts[1]
    if what in ('action', 'gone', 'mixed'):
        print(ms, what)
    elif what in colours:
        print(ms, colours.index(what))
    elif what == '000000':
        print(ms, 'black')
    else:
        print(ms, 'other')
PY
}

# Checks frames seen: after the first frame only frames (or torn pictures),
# never backwards, at least MIN distinct, and LAST from its first showing on.
# Prints the time LAST first showed. Under Wine the X screen shows the window
# black for one moment shortly after its first frames (the window's surface is
# still being set up then): one black picture within 300 ms of the first frame
# is let pass, a second one or any later one is not.
check_playback() {
    local what="$1" seen="$2" min="$3" last="$4"
    python3 - "$what" "$seen" "$min" "$last" <<'PY' || return 1
import sys
what, path, minimum, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rows = [line.split() for line in open(path) if line.strip()]
frames = [(int(ms), int(v)) for ms, v in rows if v.isdigit()]
errors = []
if not frames:
    errors.append('no frame of the video was seen')
else:
    first = next(i for i, (ms, v) in enumerate(rows) if v.isdigit())
    shown = int(rows[first][0])
    blacks = 0
    for ms, v in rows[first:]:
        if v == 'black':
            blacks += 1
        if v == 'other' or (v == 'black' and (int(ms) - shown > 300 or blacks > 1)):
            errors.append(f'at {ms} ms a picture that is no frame')
    values = [v for _, v in frames]
    if any(b < a for a, b in zip(values, values[1:])):
        errors.append(f'frames out of order: {values}')
    if len(set(values)) < minimum:
        errors.append(f'only {len(set(values))} distinct frames: {values}')
    if values[-1] != last:
        errors.append(f'ends on frame {values[-1]}, not {last}: {values}')
    else:
        settled = next(ms for ms, v in frames if v == last)
        later = [r for r in rows if int(r[0]) > settled and r[1] not in ('action',)]
        if later:
            errors.append(f'the last frame did not stay: {later}')
        print(settled)
if errors:
    for e in errors:
        print(f'{what}: {e}', file=sys.stderr)
    sys.exit(1)
PY
}

# Boot shows the first room's video, then its last frame stays.
if start_game boot; then
    driver watch "$hwnd" 5000 >"$dir/boot.watch" || fail "boot: watch failed"
    frames_seen "$dir/boot.watch" room1 >"$dir/boot.seen"
    check_playback boot "$dir/boot.seen" 4 7 >/dev/null || fail "boot: $(cat "$dir/boot.seen" | tr '\n' ' ')"
    close_game boot
fi

# Two videos with SLEEP 500 between: the first's last frame stays ~1.5 s.
if start_game two; then
    driver watch "$hwnd" 6000 >"$dir/two.watch" || fail "two: watch failed"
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

# SPACE skips a 100-frame video at 10 frames per second: its last frame is
# up within a second.
if start_game long; then
    driver watch "$hwnd" 4500 1500 SPACE >"$dir/long.watch" || fail "long: watch failed"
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
    driver watch "$hwnd" 4000 >"$dir/intro.watch" || fail "intro: watch failed"
    frames_seen "$dir/intro.watch" davedi >"$dir/intro.seen"
    check_playback intro "$dir/intro.seen" 3 79 >/dev/null || fail "intro: $(cat "$dir/intro.seen" | tr '\n' ' ')"
    close_game intro
fi

# Without SCRIPT.QSX the phrase typed on the intro leaves it for the first
# room's still view (typed in capitals: letters count lower-cased).
if start_game intro; then
    driver watch "$hwnd" 4000 >"$dir/phrase-intro.watch" || fail "phrase: watch failed"
    driver text "$hwnd" MISTRALCOPPERFIN || fail "phrase: typing failed"
    driver watch "$hwnd" 2000 >"$dir/phrase.watch" || fail "phrase: watch failed"
    frames_seen "$dir/phrase.watch" f_1fb >"$dir/phrase.seen"
    [[ "$(tail -n 1 "$dir/phrase.seen" | awk '{print $2}')" == 0 ]] ||
        fail "phrase: the first room's still is not shown: $(tr '\n' ' ' <"$dir/phrase.seen")"
    close_game intro
fi

# Closing in the middle of a video ends the program with exit code 0.
if start_game long; then
    driver watch "$hwnd" 8000 1000 CLOSE >"$dir/close.watch" || fail "close: watch failed"
    grep -q ' gone' "$dir/close.watch" || fail "close: the window stayed open: $(tr '\n' ' ' <"$dir/close.watch")"
    code="$(driver wait-exit "$pid" 30000 | tr -d '\r')" || fail "close: the program did not end"
    [[ "$code" == 0 ]] || fail "close: exit code $code"
    layers_silent long
fi

finish
