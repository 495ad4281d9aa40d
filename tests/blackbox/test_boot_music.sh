#!/usr/bin/env bash
# "tavrin.exe !" in a data folder with XMI.RL and XMI.HVB but no SCRIPT.QSX
# shows the intro view and plays its song "gu61" through the persistent
# engine of each MIDI mode into the bench's sound sink: four notes 250 ms
# apart at their pitches, the last one's release over within 250 ms of the
# song's end.
# A MIDI volume set in File > Config reaches the playing song. midiVolume 50 plays it 6 dB below 100; "general"
# (no MIDI device under Wine) lets the game go on; closing exits 0.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
: "${TAVRIN_SOUND_FILE:?run on the Wine bench}"
dir="$(test_dir)"

app_with_game_data "$dir"
cp "$dir/games/music/XMI.RL" "$dir/games/music/XMI.HVB" "$dir/data/"

# Starts the game with config.json holding JSON, waits until the song has
# played out (with "silent", until the game has asked for the song), closes
# the window and checks the exit code. The sink then holds what the last
# opened stream played.
play_boot() {
    local json="$1" what="$2" sound="${3:-}" pid hwnd width height code
    printf '%s' "$json" >"$dir/app/config.json"
    empty_sink
    start_window "$what" "$dir/data" tavrinClass '!' || return 1
    if [[ "$sound" == silent ]]; then
        # The song is asked for with the intro view; the game goes on: the
        # view animates to its last frame.
        driver watch "$hwnd" 120000 until "$(tail -n 1 "$dir/games/expected/davedi.frames")" 1000 \
            >"$dir/silent.watch" || fail "$what: watching the intro failed"
        grep -q " limit" "$dir/silent.watch" && fail "$what: the intro view did not play to its last frame"
    else
        # The song sounds for about a second; the engine keeps its stream
        # open after the end, so the sink goes on with silence.
        wait_until 60 sink_played_out 900 1000 || fail "$what: the song did not play out ($(sink_sounding))"
    fi
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || { fail "$what: close failed"; return 1; }
    [[ "$code" == 0 ]] || fail "$what: exit code $code after closing, expected 0"
}

# The mean level of the notes in dB.
mean_level() { awk '$1 != "end" { sum += $3; n++ } END { printf "%.2f", sum / n }' "$1"; }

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
    check_notes "$what" "$dir/notes-$name.txt" "$tolerance" 1300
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

# File > Config reaches the playing song: a MIDI volume of 10 set while a
# long song plays brings it 20 dB down at once.
cp "$dir/games/music-long/XMI.RL" "$dir/games/music-long/XMI.HVB" "$dir/data/"
printf '{"width": 640, "midiVolume": 100}' >"$dir/app/config.json"
empty_sink
if pid="$(start_program "$dir/data" "$dir/app/tavrin.exe" '!')" &&
    read -r hwnd _ < <(driver wait-window tavrinClass 30000 "$pid" | tr -d '\r'); then
    # A second and a half of the song at 100, then as long at 10.
    wait_until 60 sink_sounded_for 1500 || fail "Config: the song did not sound"
    driver command "$hwnd" 6 >/dev/null
    if dialog="$(driver wait-dialog "tavrin Config" 60000 "$pid" | tr -d '\r')"; then
        driver control-set-text "$dialog" 1101 10 >/dev/null
        driver control-click "$dialog" 1 >/dev/null
        read -r sounded _ < <(sink_sounding)
        wait_until 60 sink_sounded_for $((sounded + 1500)) || fail "Config: the song stopped after the change"
    else
        fail "Config: the dialog did not open"
    fi
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || fail "Config: close failed"
    [[ "$code" == 0 ]] || fail "Config: exit code $code after closing"
    cp "$TAVRIN_SOUND_FILE" "$dir/sound-config.raw"
    # The level of the first and of the last whole second of the sound.
    drop="$(python3 - "$dir/sound-config.raw" <<'PY'
import math, struct, sys
rate = 48000
data = open(sys.argv[1], 'rb').read()
n = len(data) // 8
left = struct.unpack('<%df' % (2 * n), data[:8 * n])[0::2]
loud = [i for i, x in enumerate(left) if abs(x) > 1e-4]
first, last = loud[0], loud[-1]
def db(part):
    return 10 * math.log10(max(sum(x * x for x in part) / len(part), 1e-20))
print('%.1f' % (db(left[first:first + rate]) - db(left[last - rate:last])))
PY
)" || fail "Config: no sound"
    awk -v d="$drop" 'BEGIN { exit !(d >= 17 && d <= 23) }' ||
        fail "Config: the song is $drop dB down after the MIDI volume went from 100 to 10, expected 20"
else
    fail "Config: the game did not start"
fi
cp "$dir/games/music/XMI.RL" "$dir/games/music/XMI.HVB" "$dir/data/"

# General MIDI has no device under Wine: the song cannot start, the game
# goes on and closes normally.
play_boot '{"width": 640, "midiMode": "general"}' "mode general" silent || true

finish
