# The start of the black-box tests of the forged games, sourced first: it
# sources lib.sh, makes the test's folder "$dir" with tavrin.exe in "$dir/app"
# and the games forged under "$dir/games" (their frame colours in
# "$expected") and turns the Vulkan validation layer on.
# Then its helpers start and close a game of "$dir/games" at a width of 640
# and read the driver's watch logs against the frame colours.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
export VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
app_copy "$dir"
forge_games "$dir" || finish
expected="$dir/games/expected"

# What start_game writes to config.json; a test may set its own (the width
# stays 640).
game_config='{"width": 640}'

# Starts GAME with $game_config; sets pid and hwnd.
start_game() {
    local game="$1" width height
    printf '%s' "$game_config" >"$dir/app/config.json"
    start_window "$game" "$dir/games/$game" tavrinClass '!' || return 1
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

# Prints the colour (RRGGBB) of frame INDEX counted over the clips named in
# order, as frames_seen counts them.
clip_colour() {  # INDEX CLIP...
    local index="$1" clip
    shift
    for clip in "$@"; do cat "$expected/$clip.frames"; done | sed -n "$((index + 1))p"
}

# Prints the colours of frames FROM to TO (counted as for clip_colour) as a
# comma-separated list, for the watch's =COLOURS.
clip_colours() {  # FROM TO CLIP...
    local from="$1" to="$2" clip
    shift 2
    for clip in "$@"; do cat "$expected/$clip.frames"; done | sed -n "$((from + 1)),$((to + 1))p" | paste -sd,
}

# Reads a watch log against the frame colours of the clips named; prints one
# line per change: "MS INDEX" (the frame's index over the clips in order) or
# "MS mixed"/"MS other" for pictures that are no frame. The watch's action,
# end and limit lines pass through as they are.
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
    if what in ('action', 'gone', 'mixed', 'limit'):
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
if any(v == 'limit' for _, v in rows):
    errors.append('the watch reached its limit before the last frame had stayed')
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
