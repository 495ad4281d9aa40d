#!/usr/bin/env bash
# The ghost of the dungeon in a forged game: after the grate's exit video the
# child script gives reference 0x3C57, which prepares the ghost from MC
# m_ghostb (a grey room, a magenta figure walking in, a 660 Hz tone) and arms
# the chase. Standing still at the start, the player is caught: the death
# clip's one colour fills the window, then the maze starts again. From that
# restart (the moment the chase is armed again) the player walks north up the
# start corridor (W held for four and a half seconds); a second after the restart the
# ghost comes out behind him and its tone starts in the sound sink. After a
# turn of 180 degrees the captures show the magenta figure standing on the
# floor, its feet 0.82 times its visible height below the middle row (the
# floor line at its distance), and growing as it comes. It catches the player
# again: the death clip, then the start pose. The Vulkan validation layer
# stays silent; closing ends the program with exit code 0.
. "$(dirname "$0")/game_lib.sh"
checker="$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_raycast_check.exe"
: "${TAVRIN_SOUND_FILE:?}"
death_colour="$(cat "$dir/games/expected/m_death.colour")"
start_pose="29.5,107.5,4.712389"

# Captures the window into FILE and checks it against POSES (no darkening,
# one sample per pixel, as configured below).
check_capture() {
    local file="$1"
    shift
    driver capture "$hwnd" "$(winpath "$file")" screen >/dev/null || return 1
    wine "$checker" "$(winpath "$file")" 0 "$@" </dev/null | tr -d '\r'
}

# Captures until the picture fits POSE (at most SECONDS).
wait_for_pose() {
    local seconds="$1" file="$2" pose="$3" deadline=$((SECONDS + $1))
    while ((SECONDS < deadline)); do
        grep -q "^$pose fits " <<<"$(check_capture "$file" "$pose" || true)" && return 0
        sleep 0.2
    done
    return 1
}

# The strongest of 330, 660 and 990 Hz in the last 0.2 s of what the sink
# file FILE (the bench's sink by default) holds from byte FROM on, and the
# level there in dB; "silent" when nothing sounds.
sink_tone() {  # [FILE [FROM]]
    python3 - "${1:-$TAVRIN_SOUND_FILE}" "${2:-0}" <<'PY'
import math, os, struct, sys
rate = 48000
try:
    with open(sys.argv[1], 'rb') as f:
        f.seek(int(sys.argv[2]) // 8 * 8)
        data = f.read()
except OSError:
    data = b''
n = len(data) // 8
part = struct.unpack('<%df' % (2 * n), data[:8 * n])[0::2][-rate // 5:]
rms = math.sqrt(sum(x * x for x in part) / len(part)) if part else 0.0
if rms < 1e-4:
    print('silent')
    sys.exit()
def power(hz):
    w = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in part:
        s1, s2 = x + w * s1 - s2, s1
    return s1 * s1 + s2 * s2 - w * s1 * s2
print(max((330, 660, 990), key=power), '%.1f' % (20 * math.log10(rms)))
PY
}

# For each capture FILE: "FILE TOP BOTTOM PIXELS LEFT RIGHT" of its magenta
# pixels (red and blue well above green; BOTTOM and RIGHT one past the last),
# or "FILE none".
magenta_bounds() {
    python3 - "$@" <<'PY'
import struct, sys
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    rows, stride = abs(height), (width * 3 + 3) & ~3
    top, bottom, count, left, right = None, None, 0, width, 0
    for r in range(rows):
        y = rows - 1 - r if height > 0 else r
        line = data[offset + r * stride: offset + r * stride + width * 3]
        hits = [x // 3 for x in range(0, width * 3, 3)
                if line[x + 2] - line[x + 1] > 80 and line[x] - line[x + 1] > 80]
        if hits:
            count += len(hits)
            left, right = min(left, hits[0]), max(right, hits[-1] + 1)
            top = y if top is None else min(top, y)
            bottom = y if bottom is None else max(bottom, y)
    print(name, *(['none'] if top is None else [top, bottom + 1, count, left, right]))
PY
}

game_config='{"width": 640, "raycastFalloffMul": 0, "raycastSupersample": 1, "mlookSensitivity": 200}'
rm -f "$TAVRIN_SOUND_FILE"
start_game ghost || finish

if ! wait_for_pose 90 "$dir/start.bmp" "$start_pose"; then
    fail "the dungeon view from the start pose did not show"
fi

# Standing still, the player is caught: the ghost comes out a second after
# its reference and its tone starts in the sink; the death clip fills the
# window with its colour; then the maze starts again from the start pose.
# The chase goes on in the game's own time, so one watch of the window does
# what follows the moment it sees it: when the maze starts again (the
# first picture after the death clip's colour) W goes down, and the player
# walks north up the corridor for four and a half seconds, to be far ahead
# of the ghost, which comes out behind him a second after the start; then W
# comes up and the view turns by half a turn at the highest mouse
# sensitivity (314 counts of 0.01 radians, all of them taken by the game
# before the watch goes on); then the same watch saves sixty pictures a
# tenth of a second apart (or as often as it can sample), so that no time
# goes by between the turn and the ghost as it comes. The game draws the
# turned view with its next frame, which on a busy machine can come after the
# first of them: a capture in mid-turn sees the ghost off the middle and
# taller than its distance makes it, so the captures count from the first
# that shows the figure in the middle.
saves=()
for i in $(seq -w 0 59); do
    saves+=(+100 "SAVE:$(winpath "$dir/ghost-$i.bmp")")
done
empty_sink
(
    # When the maze starts again the sink is listened to for the ghost's
    # tone: only what is written from then on counts. The sink file is moved
    # aside, not removed: the ghost may already have opened its stream when
    # this sees the restart (a busy machine), and a stream open then goes on
    # writing into the file moved aside, while one opened later starts a new
    # sink. The first ghost's stream ended with the death clip, so nothing of
    # it is written after the restart.
    wait_until 300 grep -q "action DOWN:W" "$dir/walk.watch" || exit 0
    aside="$TAVRIN_SOUND_FILE.before-restart"
    rm -f "$aside"
    mv -f "$TAVRIN_SOUND_FILE" "$aside" 2>/dev/null || true
    from="$(stat -c %s "$aside" 2>/dev/null || echo 0)"
    deadline=$((SECONDS + 60))
    tone=silent
    while ((SECONDS < deadline)); do
        tone="$(sink_tone)"
        [[ "$tone" == silent ]] || break
        tone="$(sink_tone "$aside" "$from")"
        [[ "$tone" == silent ]] || break
        sleep 0.2
    done
    echo "$tone"
) >"$dir/tone.txt" &
listener=$!
driver watch "$hwnd" 300000 "=$death_colour" MARK =mixed DOWN:W +4500 UP:W +0 TURN:314 "${saves[@]}" +0 END \
    >"$dir/walk.watch" || fail "watching the chase failed"
if ! grep -q " action MARK" "$dir/walk.watch"; then
    fail "the death clip's colour $death_colour never filled the window: $(tr '\r\n' '  ' <"$dir/walk.watch")"
elif ! grep -q " action END" "$dir/walk.watch"; then
    fail "the death clip stayed: $(tr '\r\n' '  ' <"$dir/walk.watch")"
else
    captures=("$dir"/ghost-*.bmp)
    ((${#captures[@]} == 60)) || fail "the watch saved ${#captures[@]} pictures of the ghost, not 60"
    wait "$listener" || true
    echo "sink: $(cat "$dir/tone.txt")"
    grep -q '^660 ' "$dir/tone.txt" || fail "the ghost's 660 Hz tone is not in the sink: $(cat "$dir/tone.txt")"
    magenta_bounds "${captures[@]}" >"$dir/ghost-bounds.txt"
    # From the first capture that shows the figure in the middle (its middle
    # within 16 columns of the picture's: the turn is drawn), the captures
    # that show the whole figure: its feet below the middle row
    # by 0.82 of its height (1 / 1.225: the sprite stands 1.4 wall heights
    # tall, the figure 224 of its 256 rows, its feet on the floor line), each
    # taller than the one before.
    python3 - "$dir/ghost-bounds.txt" <<'PY' || fail "the ghost as seen: $(awk '{$1 = ""; print}' "$dir/ghost-bounds.txt" | tr '\n' ';')"
import sys
seen = [tuple(map(int, line.split()[1:6])) for line in open(sys.argv[1]) if 'none' not in line]
turned = next((i for i, (_, _, _, left, right) in enumerate(seen) if abs((left + right) / 2 - 320) <= 16), len(seen))
whole = [(top, bottom) for top, bottom, _, _, _ in seen[turned:] if top > 0 and bottom < 320]
errors = []
if len(whole) < 3:
    errors.append('the whole figure is in %d captures, expected 3 or more' % len(whole))
for top, bottom in whole:
    ratio = (bottom - 160) / (bottom - top)
    # Within 0.03, or a pixel and a half for a far, small figure.
    if abs(ratio - 1 / 1.225) > max(0.03, 1.5 / (bottom - top)):
        errors.append('rows %d-%d: feet %.3f of the height below the middle' % (top, bottom, ratio))
heights = [bottom - top for top, bottom in whole]
if any(b < a for a, b in zip(heights, heights[1:])) or (heights and heights[-1] < 1.3 * heights[0]):
    errors.append('the figure does not grow as it comes: heights %s' % heights)
if errors:
    sys.exit('; '.join(errors))
PY

    # Caught again, far from the start (far north, turned): the death
    # clip, then the start pose once more.
    driver watch "$hwnd" 120000 "=$death_colour" MARK =mixed END >"$dir/again.watch" || fail "watching failed"
    if ! grep -q " action MARK" "$dir/again.watch"; then
        fail "the second death clip did not show"
    elif ! grep -q " action END" "$dir/again.watch"; then
        fail "the second death clip stayed"
    else
        wait_for_pose 60 "$dir/restart.bmp" "$start_pose" || fail "the maze did not start again from the start pose"
    fi
fi

close_game ghost || true
finish
