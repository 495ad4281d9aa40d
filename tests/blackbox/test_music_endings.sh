#!/usr/bin/env bash
# How the music ends, recorded from the bench's sound sink. A song whose
# chord (flute and strings) sounds up to its very end falls smoothly to
# silence over its last 50 ms in every mode (opl3, opl2, dual_opl2,
# wavetable): played once from the command line (-x HELD play) and by the
# persistent engine at boot (the intro's song). A song that loops as a whole
# goes through its loop points without a gap or a step, and closing the game
# while it plays lets it fade out too.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
: "${TAVRIN_SOUND_FILE:?run on the Wine bench}"
dir="$(test_dir)"

# The sink's left channel at 48000 Hz, with the runs of exact silence of 2 ms
# or more inside the sound cut out (a period the stream was not fed in time
# on a loaded machine; each is reported on standard error).
sink_lib='
import math, struct, sys
rate = 48000
ms = rate // 1000
def sound(path):
    data = open(path, "rb").read()
    n = len(data) // 8
    left = list(struct.unpack("<%df" % (2 * n), data[:8 * n])[0::2])
    loud = [i for i, x in enumerate(left) if abs(x) > 1e-4]
    if not loud:
        sys.exit("no sound in the sink")
    first, last = loud[0], loud[-1]
    kept, i = left[:first], first
    while i <= last:
        j = i
        while j <= last and left[j] == 0.0:
            j += 1
        if j - i >= 2 * ms:
            print("cut %.1f ms of silence at %.1f ms" % ((j - i) / ms, (i - first) / ms), file=sys.stderr)
            i = j
        else:
            kept.append(left[i])
            i += 1
    return kept + left[last + 1:], first
def peak(x):
    return max((abs(v) for v in x), default=0.0)
'

# The end of the sound in FILE falls smoothly to silence: over the last 50 ms
# before it (the last sample above -80 dB), no millisecond is more than 30 dB
# below the one before while that one is above -50 dB (a note's own fades
# are slower; a cut drops to nothing in a sample), there is no hole of exact
# silence where the millisecond before it is above -60 dB, and the last
# millisecond is below -40 dB. (The synthesised modes' samples are 16-bit: a
# fade's last few steps above zero sit at exact zero for half a millisecond
# and more around a low note's crossings, which is sound, not a hole.)
check_end() {  # WHAT FILE
    python3 - "$2" 2>"$dir/end.err" <<PY || fail "$1: $(cat "$dir/end.err")"
$sink_lib
left, first = sound(sys.argv[1])
last = max(i for i, x in enumerate(left) if abs(x) > 1e-4)
start = max(first, last + 1 - 50 * ms)
windows = [peak(left[at:at + ms]) for at in range(start, last + 1, ms)]
problems = []
if peak(left[last + 1 - ms:last + 1]) >= 0.01:
    problems.append("the sound stops at %.3f of full scale" % peak(left[last + 1 - ms:last + 1]))
for k in range(1, len(windows)):
    if windows[k - 1] > 10 ** (-50 / 20) and windows[k] < windows[k - 1] * 10 ** (-30 / 20):
        problems.append("a step from %.4f to %.4f %d ms before the end" % (windows[k - 1], windows[k], len(windows) - k))
run = 0
for at in range(start, last + 1):
    run = run + 1 if left[at] == 0.0 else 0
    hole = at + 1 - run
    if run == ms // 2 and peak(left[max(0, hole - ms):hole]) > 10 ** (-60 / 20):
        problems.append("a hole of silence in the last 50 ms, %.1f ms before the end" % ((last + 1 - hole) / ms))
        break
print("end: last ms %.5f, last 50 ms from %.4f" % (peak(left[last + 1 - ms:last + 1]), windows[0]), file=sys.stderr)
if problems:
    sys.exit("; ".join(problems))
PY
    echo "$1: $(tail -n 1 "$dir/end.err")"
}

# A song of ROUND seconds that loops from its first sound on: around each
# loop point after the first (up to 100 ms before the end of the sound) no
# millisecond of the 10 ms after it falls below a fifth of the level of the
# 20 ms before it, and no sample there moves further from the one before
# than 2.5 times the most in those 20 ms. Prints the number of loop points.
check_loops() {  # WHAT FILE ROUND
    python3 - "$2" "$3" 2>"$dir/loops.err" <<PY || fail "$1: $(cat "$dir/loops.err")"
$sink_lib
left, first = sound(sys.argv[1])
round_frames = round(float(sys.argv[2]) * rate)
last = max(i for i, x in enumerate(left) if abs(x) > 1e-4)
problems, points = [], 0
point = first + round_frames
while point + 100 * ms < last:
    before = left[point - 25 * ms:point - 5 * ms]
    level = peak(before)
    steady = max(abs(before[i] - before[i - 1]) for i in range(1, len(before)))
    for at in range(point - 5 * ms, point + 10 * ms, ms):
        if peak(left[at:at + ms]) < level / 5:
            problems.append("a gap %.1f ms after the loop point at %.3f s" % ((at - point) / ms, (point - first) / rate))
            break
    step = max(abs(left[i] - left[i - 1]) for i in range(point - 5 * ms, point + 5 * ms))
    if step > 2.5 * steady:
        problems.append("a step of %.4f at the loop point at %.3f s (the chord moves %.4f)" % (step, (point - first) / rate, steady))
    points += 1
    point += round_frames
print(points)
if problems:
    sys.exit("; ".join(problems[:4]))
PY
}

# Waits up to 30 s for the sink to hold SECONDS of sound (from its first)
# and, with ENDED, for the sound to have ended: 200 ms of the sink after it.
wait_sink() {  # SECONDS [ENDED]
    local tries=0
    until python3 - "$TAVRIN_SOUND_FILE" "$1" "${2:-}" <<'PY' 2>/dev/null; do
import struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 8
left = struct.unpack("<%df" % (2 * n), data[:8 * n])[0::2]
loud = [i for i, x in enumerate(left) if abs(x) > 1e-4]
ok = loud and n - loud[0] >= float(sys.argv[2]) * 48000
if sys.argv[3]:
    ok = ok and n - loud[-1] >= 0.2 * 48000
sys.exit(0 if ok else 1)
PY
        ((++tries < 150)) || return 1
        sleep 0.2
    done
}

modes="opl3 opl2 dual_opl2 wavetable"

# ---- played once: -x HELD play -------------------------------------------
tools="$(dirname "$TAVRIN_EXE")/cli-fixtures"
mkdir -p "$dir/cli"
cp "$TAVRIN_EXE" "$dir/cli/tavrin.exe"
run_in "$dir" "$tools/tavrin_cli_fixtures.exe" "$(winpath "$dir/fx")"
expect_code 0 "fixture writer"
for mode in $modes; do
    what="-x HELD play, mode $mode"
    printf '{"midiMode": "%s"}' "$mode" >"$dir/cli/config.json"
    empty_sink
    cd "$dir/fx/game"
    run_in "$dir" "$dir/cli/tavrin.exe" -x HELD -p
    cd - >/dev/null
    expect_code 0 "$what"
    [[ -s "$TAVRIN_SOUND_FILE" ]] || { fail "$what: no sound"; continue; }
    cp "$TAVRIN_SOUND_FILE" "$dir/once-$mode.raw"
    check_end "$what" "$dir/once-$mode.raw"
done

# ---- the persistent engines at boot ----------------------------------------
app_with_game_data "$dir"

# Starts the game with midiMode MODE and the songs of FOLDER; sets pid and hwnd.
start_game() {  # WHAT MODE FOLDER
    cp "$dir/games/$3/XMI.RL" "$dir/games/$3/XMI.HVB" "$dir/data/"
    printf '{"width": 640, "midiMode": "%s"}' "$2" >"$dir/app/config.json"
    empty_sink
    start_window "$1" "$dir/data" tavrinClass '!'
}

close_game() {  # WHAT
    local code
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || { fail "$1: close failed"; return 1; }
    [[ "$code" == 0 ]] || fail "$1: exit code $code after closing, expected 0"
}

for mode in $modes; do
    what="the engine at boot, mode $mode"
    start_game "$what" "$mode" music-held || continue
    # The song lasts 1 s; its release at most 250 ms more.
    wait_sink 1 ended || fail "$what: the song did not end within 30 s"
    close_game "$what"
    cp "$TAVRIN_SOUND_FILE" "$dir/engine-$mode.raw"
    check_end "$what" "$dir/engine-$mode.raw"

    what="a looping song, mode $mode"
    start_game "$what" "$mode" music-loop || continue
    # Half a second a round: four loop points and more.
    wait_sink 2.6 || fail "$what: less than 2.6 s of sound within 30 s"
    close_game "$what"
    cp "$TAVRIN_SOUND_FILE" "$dir/loop-$mode.raw"
    check_loops "$what" "$dir/loop-$mode.raw" 0.5 >"$dir/points.txt"
    [[ ! -s "$dir/points.txt" || "$(cat "$dir/points.txt")" -ge 4 ]] ||
        fail "$what: only $(cat "$dir/points.txt") loop points heard"
    check_end "$what, closed" "$dir/loop-$mode.raw"
done

finish
