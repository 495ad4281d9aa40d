#!/usr/bin/env bash
# "tavrin.exe !" in a data folder with XMI.RL and XMI.HVB but no SCRIPT.QSX
# shows the intro view and plays its song "gu61" through the persistent
# engine of each MIDI mode into the bench's sound sink: four notes 250 ms
# apart at their pitches. midiVolume 50 plays it 6 dB below 100; "general"
# (no MIDI device under Wine) lets the game go on; closing exits 0.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
: "${TAVRIN_SOUND_FILE:?run on the Wine bench}"
dir="$(test_dir)"
driver() { wine "$TAVRIN_DRIVER" "$@" </dev/null; }

mkdir -p "$dir/app" "$dir/data"
cp "$TAVRIN_EXE" "$dir/app/tavrin.exe"
forge_game_data "$dir" "$dir/data"
cp "$dir/games/music/XMI.RL" "$dir/games/music/XMI.HVB" "$dir/data/"

# Starts the game with config.json holding JSON, lets the song play out,
# closes the window and checks the exit code. The sink then holds what the
# last opened stream played.
play_boot() {
    local json="$1" what="$2" pid hwnd code
    printf '%s' "$json" >"$dir/app/config.json"
    rm -f "$TAVRIN_SOUND_FILE"
    pid="$(start_program "$dir/data" "$dir/app/tavrin.exe" '!')" || { fail "$what: start failed"; return 1; }
    read -r hwnd _ < <(driver wait-window tavrinClass 30000 "$pid" | tr -d '\r') ||
        { fail "$what: no window of class tavrinClass"; driver kill "$pid" >/dev/null || true; return 1; }
    # The song lasts 1.25 s; the engine keeps its stream open after the end.
    sleep 4
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || { fail "$what: close failed"; return 1; }
    [[ "$code" == 0 ]] || fail "$what: exit code $code after closing, expected 0"
}

# Prints each note of the song found in the sink: its onset (ms from the
# first), its pitch (Hz) and its level (dB). A note starts where its own
# frequency, in 40 ms Hann windows 2 ms apart, first reaches 30 % of its
# greatest strength (searched from 100 ms after the note before, so that the
# previous notes' overtones do not count); the pitch is the strongest
# frequency of the 150 ms from 20 ms after the onset.
notes_in_sink() {
    python3 - "$1" <<'PY'
import math, struct, sys
rate = 48000
data = open(sys.argv[1], 'rb').read()
n = len(data) // 8
left = struct.unpack('<%df' % (2 * n), data[:8 * n])[0::2]
if max((abs(x) for x in left), default=0.0) < 1e-4:
    sys.exit('silent sink')
# A period the stream was not fed in time (a loaded machine) reaches the sink
# as exact zeros and delays the rest: cut such runs (2 ms or more) out of the
# sounding part, so that the song's own timing is measured, and report them.
first = next(i for i, x in enumerate(left) if abs(x) > 1e-4)
last = max(i for i, x in enumerate(left) if abs(x) > 1e-4)
kept, i = list(left[:first]), first
while i <= last:
    j = i
    while j <= last and left[j] == 0.0:
        j += 1
    if j - i >= rate // 500:
        print('cut %.1f ms of silence at %.1f ms' % ((j - i) * 1000 / rate, (i - first) * 1000 / rate), file=sys.stderr)
        i = j
    else:
        kept.append(left[i])
        i += 1
left = kept + list(left[last + 1:])
n = len(left)

def power(samples, hz, weights=None):
    w = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    if weights is None:
        for x in samples:
            s1, s2 = x + w * s1 - s2, s1
    else:
        for x, h in zip(samples, weights):
            s1, s2 = x * h + w * s1 - s2, s1
    return s1 * s1 + s2 * s2 - w * s1 * s2

window, hop = rate // 25, rate // 500
hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / window) for i in range(window)]
onsets, search_from = [], 0
for key in (69, 72, 76, 81):
    hz = 440 * 2 ** ((key - 69) / 12)
    starts = range(search_from, n - window, hop)
    strength = [power(left[at:at + window], hz, hann) for at in starts]
    if not strength or max(strength) <= 0:
        sys.exit('no note at %.1f Hz' % hz)
    top = max(strength)
    first = next(i for i, p in enumerate(strength) if p >= 0.09 * top)  # 30 % in amplitude
    onsets.append(starts[first] + window // 2)
    search_from = onsets[-1] + rate // 10

for onset in onsets:
    part = left[onset + rate // 50:onset + rate // 50 + rate * 15 // 100]
    # The strongest semitone between 100 Hz and 2 kHz, then its peak in 0.1 % steps.
    key = max(range(43, 96), key=lambda k: power(part, 440 * 2 ** ((k - 69) / 12)))
    centre = 440 * 2 ** ((key - 69) / 12)
    hz = max((centre * (1 + c / 1000) for c in range(-40, 41)), key=lambda f: power(part, f))
    rms = math.sqrt(sum(x * x for x in part) / len(part))
    print('%.1f %.2f %.2f' % ((onset - onsets[0]) * 1000 / rate, hz, 20 * math.log10(max(rms, 1e-9))))
PY
}

# Four onsets 250 ms apart at A4, C5, E5 and A5 (within 1 %). The OPL notes
# start within 5 ms of their time; a SoundFont's samples bring attacks of
# their own per key range (its A5 reaches strength about 10 ms later than
# its A4), so there they get 15 ms.
check_notes() {
    local what="$1" notes="$2" tolerance="$3"
    python3 - "$notes" "$tolerance" <<'PY' || fail "$what: $(tr '\n' ' ' <"$notes")"
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
tolerance = float(sys.argv[2])
want = [440 * 2 ** ((k - 69) / 12) for k in (69, 72, 76, 81)]
errors = []
for i, (row, hz) in enumerate(zip(rows, want)):
    at, heard = float(row[0]), float(row[1])
    if abs(at - 250 * i) > tolerance:
        errors.append('note %d at %.1f ms, expected %d' % (i + 1, at, 250 * i))
    if abs(heard / hz - 1) > 0.01:
        errors.append('note %d at %.1f Hz, expected %.1f' % (i + 1, heard, hz))
if len(rows) != 4 or errors:
    sys.exit('; '.join(errors) or 'not four notes')
PY
}

# The mean level of the notes in dB.
mean_level() { awk '{ sum += $3 } END { printf "%.2f", sum / NR }' "$1"; }

# midiMode ("-" leaves it out: the default opl3) | midiVolume | onset tolerance (ms)
while read -r mode volume tolerance; do
    what="mode $mode"
    [[ "$mode" != - ]] || what="default mode"
    what+=", volume $volume"
    config="{\"width\": 640, \"midiVolume\": $volume"
    [[ "$mode" == - ]] || config+=", \"midiMode\": \"$mode\""
    config+="}"
    name="$mode-$volume"
    play_boot "$config" "$what" || continue
    cp "$TAVRIN_SOUND_FILE" "$dir/sound-$name.raw"
    notes_in_sink "$dir/sound-$name.raw" >"$dir/notes-$name.txt" 2>"$dir/notes-$name.err" ||
        { fail "$what: $(cat "$dir/notes-$name.err")"; continue; }
    check_notes "$what" "$dir/notes-$name.txt" "$tolerance"
    [[ ! -s "$dir/notes-$name.err" ]] || echo "$what: $(tr '\n' ' ' <"$dir/notes-$name.err")"
done <<'CASES'
- 100 5
opl3 100 5
opl2 100 5
dual_opl2 100 5
wavetable 100 15
- 50 5
CASES

# Half the MIDI volume is 6 dB down.
if [[ -s "$dir/notes---100.txt" && -s "$dir/notes---50.txt" ]]; then
    drop="$(awk -v a="$(mean_level "$dir/notes---100.txt")" -v b="$(mean_level "$dir/notes---50.txt")" \
        'BEGIN { printf "%.2f", a - b }')"
    awk -v d="$drop" 'BEGIN { exit !(d >= 5.5 && d <= 6.5) }' || fail "midiVolume 50 is $drop dB below 100, expected 6.0"
fi

# General MIDI has no device under Wine: the song cannot start, the game
# goes on and closes normally.
play_boot '{"width": 640, "midiMode": "general"}' "mode general" || true

finish
