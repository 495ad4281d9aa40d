# Helpers for the black-box tests of tavrin.exe (sourced by test_*.sh).
# ctest sets TAVRIN_EXE, TAVRIN_DRIVER, TAVRIN_SOURCE_DIR and TAVRIN_TEST_TMP.
#
# Every test_*.sh here becomes the ctest test blackbox_test_<name>, run on a
# Wine bench of its own (scripts/on-wine-bench.sh, through
# tavrin_add_wine_test in tests/wine_tests.cmake): DISPLAY is its own Xvfb,
# WINEPREFIX its own prefix (copied from a template made once per build) and
# TAVRIN_SOUND_FILE its own sound sink, so the tests run side by side under
# ctest -j and share nothing but the machine. To run one by hand:
#   scripts/on-wine-bench.sh /tmp/bench env TAVRIN_EXE=... bash tests/blackbox/test_x.sh
# (or ctest -R blackbox_test_x in build/windows). A test's folder is
# $TAVRIN_TEST_TMP/<its name>. A test that plays a forged game (sources
# game_lib.sh) counts for three cores in ctest (PROCESSORS, see
# tests/CMakeLists.txt), so that few of them draw side by side.
#
# The machine may be busy: wait for what the program shows or writes (a
# window, a picture, a file, a log line, a sound) with a generous limit,
# never for a fixed time, and never count on frames coming at any rate.
set -euo pipefail

: "${TAVRIN_EXE:?}" "${TAVRIN_SOURCE_DIR:?}" "${TAVRIN_TEST_TMP:?}"

# Debian's python3 (setup installs it), as on a fresh machine: one a user put
# in front of it (a pyenv shim) takes seconds to start on a busy machine,
# and the waits here run it often.
python3() { /usr/bin/python3 "$@"; }
failures=0

# A fresh folder for this test: $TAVRIN_TEST_TMP/<test name>.
test_dir() {
    local dir="$TAVRIN_TEST_TMP/$(basename "$0" .sh)${1:+-$1}"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && pwd)
}

# The Windows form of a Unix path (Wine maps / to drive Z:).
winpath() {
    local path
    path="$(realpath -m "$1")"
    echo "Z:${path//\//\\}"
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# driver COMMAND [ARGS...] runs a command of the test driver
# (tavrin_driver.exe --help) in a Wine process of its own: its output with
# line feeds alone, its messages on standard error (appended to the file
# $driver_err when the test names one), its exit code as the status (0 done,
# 1 error, 2 timeout). A failing call also says "driver COMMAND: exit STATUS"
# there, so that a failure names its status even when the driver printed
# nothing (Wine could not start it, or it crashed with Wine's messages off).
driver_err=""
driver() {
    local status=0
    if [[ -n "$driver_err" ]]; then
        wine_driver "$@" </dev/null 2>>"$driver_err" | tr -d '\r' || status=$?
        ((status == 0)) || echo "driver $1: exit $status" >>"$driver_err"
    else
        wine_driver "$@" </dev/null | tr -d '\r' || status=$?
        ((status == 0)) || echo "driver $1: exit $status" >&2
    fi
    return "$status"
}

# wine_driver COMMAND [ARGS...] runs the test driver under Wine with the
# caller's streams. On a busy machine Wine's start of a process now and then
# fails before any of its code runs: wine ends with a status and nothing was
# printed. The driver creates the file that TAVRIN_DRIVER_STARTED names
# before anything else, so a call that failed without it never ran (no key
# was sent, no program started) and is made again, up to three tries, with a
# note on standard error; any other failure is the command's own.
wine_driver() {
    local mark="${TMPDIR:-/tmp}/tavrin-driver-started.$BASHPID" attempt status
    for attempt in 1 2 3; do
        rm -f "$mark"
        status=0
        TAVRIN_DRIVER_STARTED="$(winpath "$mark")" wine "$TAVRIN_DRIVER" "$@" || status=$?
        ((status != 0)) && [[ ! -e "$mark" ]] || break
        echo "note: wine ended with status $status before the driver's $1 started (try $attempt of 3)" >&2
    done
    rm -f "$mark"
    return "$status"
}

# Runs a program under Wine in the current folder: out.txt, err.txt and the
# exit code land in DIR.
#   run_in DIR PROGRAM [ARGS...]; then $run_code, "$DIR/out.txt", "$DIR/err.txt"
# The driver starts it and reads the exit code it ended with from Wine (the
# low 8 bits, as a shell sees them): the status of the process wine runs is
# not always that code, since the Wine server kills (SIGKILL, status 137) a
# process that is slow to go after its threads have ended, and a busy
# machine makes it slow. What Wine's own libraries print on the process's
# Unix standard error (ALSA's complaints) goes to DIR/wine-err.txt. A
# program whose Windows path is too long for CreateProcess (260 characters
# or more) is run by wine itself, which takes any path.
run_in() {
    local dir="$1" program="$2"
    shift 2
    run_err="$dir/err.txt"
    set +e
    if (($(winpath "$program" | wc -m) > 260)); then
        wine "$program" "$@" >"$dir/out.txt" 2>"$dir/err.txt" </dev/null
        run_code=$?
        set -e
        return
    fi
    : "${TAVRIN_DRIVER:?}"
    # Files, not a pipe: the program (and what it starts) inherits the
    # driver's Unix streams, and a pipe would be waited on until they end.
    # A driver that Wine failed to start is started again by wine_driver,
    # whose note then lands in wine-err.txt.
    local status=0
    wine_driver run "$(winpath "$PWD")" to "$(winpath "$dir/out.txt")" "$(winpath "$dir/err.txt")" \
        3600000 "$(winpath "$program")" "$@" >"$dir/run.txt" 2>"$dir/wine-err.txt" </dev/null || status=$?
    set -e
    if [[ "$(tail -n 1 "$dir/run.txt" | tr -d '\r')" =~ ^exit\ ([0-9]+)$ ]]; then
        run_code=$((BASH_REMATCH[1] & 255))
    else
        run_code="none (wine's status $status; the driver printed: $(tr '\r\n' '  ' <"$dir/run.txt" | head -c 100)"
        run_code+="; on its standard error: $(tr '\r\n' '  ' <"$dir/wine-err.txt" | head -c 300))"
    fi
}

# Writes the forged games under DIR/games (with their frame colours in
# DIR/games/expected). The forging program is the test build's, beside
# TAVRIN_EXE unless TAVRIN_GAME_FIXTURES names it (when TAVRIN_EXE is a
# release's).
forge_games() {
    local dir="$1"
    run_in "$dir" "${TAVRIN_GAME_FIXTURES:-$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_game_fixtures.exe}" \
        "$(winpath "$dir/games")"
    [[ "$run_code" == 0 ]] || { fail "game fixtures: $(cat "$dir/err.txt")"; return 1; }
}

# Writes the forged games under DIR/games and copies their room and intro
# archives into DATA, where tavrin.exe loads its first view at start.
forge_game_data() {
    local dir="$1" data="$2"
    forge_games "$dir" || return 1
    cp "$dir/games/intro/"*.RL "$dir/games/intro/"*.HVB "$data/"
}

# Puts a copy of tavrin.exe in DIR/app (config.json is written beside it).
app_copy() {
    mkdir -p "$1/app"
    cp "$TAVRIN_EXE" "$1/app/tavrin.exe"
}

# A copy of tavrin.exe in DIR/app and a data folder DIR/data holding the
# forged game's room and intro archives, from which it loads its first view.
app_with_game_data() {
    local dir="$1"
    app_copy "$dir"
    mkdir -p "$dir/data"
    forge_game_data "$dir" "$dir/data"
}

# Prints the value of KEY in $dir/app/config.json as JSON ("null" when the
# key is missing).
config_value() {
    python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))' \
        "$dir/app/config.json" "$1"
}

# Starts $dir/app/tavrin.exe with ARGS in FOLDER and waits up to 90 s for its
# window of CLASS; sets pid, and hwnd, width and height (the client area).
# When it does not start or shows no window, the check WHAT fails (a program
# without its window is ended) and it returns 1. Uses driver.
start_window() {  # WHAT FOLDER CLASS [ARGS...]
    local what="$1" folder="$2" class="$3"
    shift 3
    pid="$(start_program "$folder" "$dir/app/tavrin.exe" "$@")" || { fail "$what: start failed"; return 1; }
    read -r hwnd width height < <(driver wait-window "$class" 90000 "$pid" | tr -d '\r') ||
        { fail "$what: no window of class $class"; driver kill "$pid" >/dev/null || true; return 1; }
}

# Runs COMMAND until it succeeds, for at most SECONDS; returns 1 when it
# never did. The limit is what a busy machine may need, not what the program
# takes: it ends as soon as the command succeeds.
wait_until() {  # SECONDS COMMAND [ARGS...]
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

window_exists() { driver title "$1" >/dev/null 2>&1; }
window_absent() { ! window_exists "$1"; }

# Waits up to 30 s for the window HWND to go; returns 1 if it stays.
window_gone() { wait_until 30 window_absent "$1"; }

# Prints the title of the window HWND once the window answers (within 30 s;
# returns 1 if it never does): a game window does not answer while its
# program is still setting up its renderer, which takes a while on a busy
# machine. Uses driver.
window_title() {
    local deadline=$((SECONDS + 30)) title
    until title="$(driver title "$1" 2>/dev/null | tr -d '\r')"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
    printf '%s\n' "$title"
}

# Waits up to MS (60 s by default) for a message box of $pid titled TITLE,
# presses its OK and, once the box is gone, prints its text.
answer_box() {  # TITLE [MS]
    local box text
    box="$(driver wait-dialog "$1" "${2:-60000}" "$pid")" || return 1
    text="$(driver dialog-text "$box")"
    driver control-click "$box" 1 >/dev/null
    window_gone "$box" || return 1
    printf '%s\n' "$text"
}

# Types TEXT into the file name field of the file dialog DIALOG: edt1 (1152)
# in Wine's dialog, cmb13 (1148) in the system's.
type_file_name() {  # DIALOG TEXT
    driver control-set-text "$1" 1152 "$2" >/dev/null || driver control-set-text "$1" 1148 "$2" >/dev/null
}

# Waits for the file dialog of $pid titled TITLE, types PATH (in its Windows
# form) and Enter; the check WHAT fails when no dialog comes (returns 1) or
# when it stays.
choose_file() {  # WHAT TITLE PATH
    local what="$1" dialog
    dialog="$(driver wait-dialog "$2" 60000 "$pid")" || { fail "$what: no file dialog"; return 1; }
    type_file_name "$dialog" "$(winpath "$3")"
    driver input-keys "$dialog" RETURN >/dev/null
    window_gone "$dialog" || fail "$what: the file dialog stayed"
}

# True when the bench's sound sink holds a sample louder than 1 % of full
# scale.
sink_holds_sound() {
    [[ -s "${TAVRIN_SOUND_FILE:-}" ]] && python3 - "$TAVRIN_SOUND_FILE" <<'PY'
import array, sys
data = open(sys.argv[1], 'rb').read()
samples = array.array('f')
samples.frombytes(data[:len(data) // 4 * 4])
sys.exit(0 if any(abs(s) > 0.01 for s in samples) else 1)
PY
}

# Checks that WHAT sent sound to the bench's sound sink: not nothing, and not
# only silence. The sound reaches the sink as the audio device takes it, which
# a busy machine delays: it is waited for, up to 60 s.
expect_sink_sound() {  # WHAT
    wait_until 60 sink_holds_sound && return
    if [[ -s "${TAVRIN_SOUND_FILE:-}" ]]; then
        fail "$1 sent only silence to the sound sink"
    else
        fail "$1 sent nothing to the sound sink"
    fi
}

# Starts a program through the driver (working folder DIR) and prints its
# process id. The driver's output goes to files: under Wine the started
# program inherits the driver's Unix standard error, and a pipe held by it
# would keep ctest waiting until the program ends.
start_program() {
    local dir="$1" program="$2"
    shift 2
    wine_driver start "$(winpath "$dir")" "$(winpath "$program")" "$@" \
        >"$dir/start.out" 2>"$dir/start.err" </dev/null || {
        cat "$dir/start.err" >&2
        return 1
    }
    tr -d '\r' <"$dir/start.out"
}

expect_code() {
    local want="$1" what="$2"
    [[ "$run_code" == "$want" ]] ||
        fail "$what: exit code $run_code, expected $want (standard error: $(head -c 300 "${run_err:-/dev/null}" 2>/dev/null | tr '\r\n' '  '))"
}

# Compares FILE byte for byte with the text printf '%b' makes of EXPECTED
# (write "\n" for a line feed, "\r" for a carriage return, "\t" for a tab).
expect_text() {
    local file="$1" expected="$2" what="$3"
    if ! cmp -s "$file" <(printf '%b' "$expected"); then
        fail "$what: $file differs from the expected text"
        diff <(printf '%b' "$expected" | od -c) <(od -c "$file") | head -20 >&2 || true
    fi
}

# Compares FILE byte for byte with EXPECTED_FILE after turning every line
# feed of the latter into carriage return + line feed, the form a program's
# text-mode output and text files take on Windows.
expect_crlf_file() {
    local file="$1" expected="$2" what="$3"
    if ! cmp -s "$file" <(sed -z 's/\n/\r\n/g' "$expected"); then
        fail "$what: $file differs from $expected (with CRLF line ends)"
        diff <(sed -z 's/\n/\r\n/g' "$expected" | od -c) <(od -c "$file") | head -20 >&2 || true
    fi
}

# Prints how long the bench's sound sink has sounded, in ms, how long it
# has been silent since, with the stretches of exact zeros cut out of the
# sounding part (a stream not fed in time on a busy machine leaves them, see
# notes_in_sink), and how many whole seconds ago (on the wall clock) the sink
# last grew; "0 0 S" while nothing sounds. It reads only what was added since
# its last call (kept in a file beside the sink), so that waiting on it costs
# little.
sink_sounding() {
    python3 - "${TAVRIN_SOUND_FILE:?}" <<'PY'
import array, json, os, sys, time
rate, path = 48000, sys.argv[1]
state_path = path + '.scan'
now = time.time()
try:
    info = os.stat(path)
except OSError:
    print(0, 0, 0)
    sys.exit()
try:
    state = json.load(open(state_path))
except (OSError, ValueError):
    state = {}
# A new stream starts the file again: then the scan starts again too.
if state.get('inode') != info.st_ino or state.get('offset', 0) > info.st_size:
    state = {'inode': info.st_ino, 'offset': 0, 'frames': 0, 'first': -1, 'last': -1, 'gaps': 0, 'run': 0,
             'grew': now}
with open(path, 'rb') as f:
    f.seek(state['offset'])
    data = f.read((info.st_size - state['offset']) // 8 * 8)
samples = array.array('f')
samples.frombytes(data)
frame = state['frames']
for i in range(0, len(samples), 2):
    x = samples[i]
    if abs(x) > 1e-4:
        if state['first'] < 0:
            state['first'] = frame
        elif state['run'] >= rate // 500:
            state['gaps'] += state['run']
        state['last'] = frame
        state['run'] = 0
    elif x == 0.0 and state['first'] >= 0:
        state['run'] += 1
    else:
        state['run'] = 0
    frame += 1
state['frames'] = frame
state['offset'] += len(data)
if data:
    state['grew'] = now
json.dump(state, open(state_path, 'w'))
still = int(now - state['grew'])
if state['first'] < 0:
    print(0, 0, still)
else:
    sounded = state['last'] + 1 - state['first'] - state['gaps']
    print(sounded * 1000 // rate, (frame - 1 - state['last']) * 1000 // rate, still)
PY
}

# Empties the bench's sound sink (and sink_sounding's note of it).
empty_sink() { rm -f "${TAVRIN_SOUND_FILE:?}" "$TAVRIN_SOUND_FILE.scan"; }

# True when the sink has sounded for at least SOUND ms and been silent since,
# for at least QUIET ms or, when the stream is no longer fed after the end
# (the sink has not grown for five seconds), for any time: a song of that
# length has played out. (Taken for the end too early, a song still playing
# fails the checks of its notes that follow.)
sink_played_out() {  # SOUND QUIET
    local sounded quiet still
    read -r sounded quiet still < <(sink_sounding)
    ((sounded >= $1 && (quiet >= $2 || (quiet > 0 && still >= 5))))
}

# True when the sink has sounded for at least SOUND ms.
sink_sounded_for() {  # SOUND
    local sounded
    read -r sounded _ < <(sink_sounding)
    ((sounded >= $1))
}

# Prints each note of the test song (A4 C5 E5 A5, 250 ms apart) found in
# the sound sink file FILE: its onset (ms from the first), its pitch (Hz)
# and its level (dB); then "end" and the last sounding frame (ms from the
# first onset). A note starts where its own
# frequency, in 40 ms Hann windows 2 ms apart, first reaches 30 % of its
# greatest strength (searched from 100 ms after the note before, so that the
# previous notes' overtones do not count); the pitch is the strongest
# frequency of the 150 ms from 20 ms after the onset.
notes_in_sink() {  # FILE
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
end = max(i for i, x in enumerate(left) if abs(x) > 1e-4)
print('end %.1f' % ((end - onsets[0]) * 1000 / rate))
PY
}

# Four onsets 250 ms apart at A4, C5, E5 and A5 (within 1 %). The OPL notes
# start within 5 ms of their time; a SoundFont's samples bring attacks of
# their own per key range (its A5 reaches strength about 10 ms later than
# its A4), so there they get 15 ms. With LAST-MS the sound must have ended
# by then.
check_notes() {  # WHAT NOTES-FILE TOLERANCE-MS [LAST-MS]
    local what="$1" notes="$2" tolerance="$3" last="${4:-}"
    python3 - "$notes" "$tolerance" "$last" <<'PY' || fail "$what: $(tr '\n' ' ' <"$notes")"
import sys
lines = [line.split() for line in open(sys.argv[1]) if line.strip()]
rows = [row for row in lines if row[0] != 'end']
end = [float(row[1]) for row in lines if row[0] == 'end']
tolerance = float(sys.argv[2])
want = [440 * 2 ** ((k - 69) / 12) for k in (69, 72, 76, 81)]
errors = []
for i, (row, hz) in enumerate(zip(rows, want)):
    at, heard = float(row[0]), float(row[1])
    if abs(at - 250 * i) > tolerance:
        errors.append('note %d at %.1f ms, expected %d' % (i + 1, at, 250 * i))
    if abs(heard / hz - 1) > 0.01:
        errors.append('note %d at %.1f Hz, expected %.1f' % (i + 1, heard, hz))
if sys.argv[3] and (not end or end[0] > float(sys.argv[3])):
    errors.append('the sound lasts until %s ms, expected the end by %s' % (end[0] if end else '?', sys.argv[3]))
if len(rows) != 4 or errors:
    sys.exit('; '.join(errors) or 'not four notes')
PY
}

# Ends the test. A passing test removes its folders (each holds a copy of
# tavrin.exe and a Wine profile's worth of files); a failing one keeps them
# for a look, as does TAVRIN_KEEP_TEST_TMP=1. A test that mounts something
# in its folders defines release_test_folders, which undoes it first.
finish() {
    if ((failures)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    if [[ "${TAVRIN_KEEP_TEST_TMP:-0}" != 1 ]]; then
        if declare -F release_test_folders >/dev/null; then release_test_folders; fi
        local name root
        name="$(basename "$0" .sh)"
        root="$(realpath -m "${TAVRIN_TEST_TMP:?}")"
        # Nothing is removed through a mount that is still there: removing
        # files through a bind mount would delete what it shows.
        if findmnt -rn -o TARGET | grep -qE "^$root/$name(-[^/]*)?(/|$)"; then
            echo "note: $name's folders are kept, something is still mounted in them" >&2
        else
            chmod -R u+w "$root/$name" "$root/$name"-* 2>/dev/null || true
            rm -rf "${root:?}/$name" "$root/$name"-*
        fi
    fi
    echo "all checks passed"
}
