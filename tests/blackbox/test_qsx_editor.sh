#!/usr/bin/env bash
# The script editor, opened from the menu bar (Tools > QSX Editor...) over a
# forged game whose data folder holds several scripts: one window (a second
# opening brings it back), the scripts sorted without regard to case with
# SCRIPT.QSX selected and decoded; the first input loop's preview shows the
# last frame of its video with the hotspots where the script puts them; Next,
# Stop and Play with the video's sound; Decompile... writes the listing the
# script tools write; Assemble As... writes the script unchanged, refuses a
# broken listing with a box and no dialog, and writes a byte typed into a long
# listing; the keyboard's context menu leaves the selection alone; a script
# that does not decode says why; the game closes with the editor open. The
# file dialogs are driven by typing the path and Enter.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
driver_err="$dir/driver-err.txt"

app_copy "$dir"
mkdir -p "$dir/out"
run_in "$dir" "$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_game_fixtures.exe" "$(winpath "$dir/games")"
expect_code 0 "game fixtures"
data="$dir/games/editor"
expected="$dir/games/expected"
frame_colour() { sed -n "${1}p" "$expected/hall.frames"; }
printf '%s' '{"width": 640, "x": 20, "y": 20, "display": 1}' >"$dir/app/config.json"

start_window game "$data" tavrinClass '!' || finish
stop_game() { driver kill "$pid" >/dev/null || true; }

open_editor() {
    driver input-keys "$hwnd" F10 RIGHT DOWN DOWN RETURN >/dev/null
    read -r editor _ _ < <(driver wait-window tavrinQsxEditor 60000 "$pid")
}
# The game plays its first video before it takes the menu: the window shows
# its last frame when it has.
driver watch "$hwnd" 120000 until "$(frame_colour 12)" 500 >"$dir/first-video.watch" ||
    fail "watching the first video failed"
grep -q " limit" "$dir/first-video.watch" && fail "the first video did not end on its last frame"
open_editor || { fail "Tools > QSX Editor... opened no window"; stop_game; finish; }
[[ "$(driver title "$editor")" == "tavrin — QSX Editor" ]] || fail "the editor is titled $(driver title "$editor")"
first="$editor"
open_editor || fail "a second QSX Editor... lost the window"
[[ "$editor" == "$first" ]] || fail "a second QSX Editor... made another window ($editor, $first)"

items="$(driver control-items "$editor" 5100 | paste -sd' ')"
[[ "$items" == "alpha.qsx broken.qsx SCRIPT.QSX Zeta.QSX" ]] || fail "script list: $items"
[[ "$(driver control-selection "$editor" 5100)" == 2 ]] || fail "SCRIPT.QSX is not selected"
status="$(driver wait-control-text "$editor" 5111 "SCRIPT.QSX" 60000)" || fail "status: $status"
[[ "$status" == "SCRIPT.QSX — input loop 1 — 2 hotspots — 12 VDX frames" ]] || fail "status: $status"
[[ "$(driver control-items "$editor" 5102)" == "001  0x0003  2 hotspots  N[0]=hall.vdx" ]] ||
    fail "input loops: $(driver control-items "$editor" 5102)"
[[ "$(driver control-items "$editor" 5103)" == "Scene 01: 0x0000 VIDEOREF N[0]=hall.vdx" ]] ||
    fail "scene candidates: $(driver control-items "$editor" 5103)"
[[ "$(driver control-text "$editor" 5101 | head -1)" == "; SCRIPT.QSX" ]] || fail "the listing is not in the pane"

# The preview pane: the game screen fitted at 4:3 inside its client edge, the
# video in game rows 80 to 400, the hotspots outlined and hatched over it.
read -r ew eh < <(driver client-size "$editor")
# The preview is painted after what changed it: captures until it shows the
# frame (at most 30 s), then fails with what the last capture showed.
check_preview() {  # WHAT FRAME-COLOUR
    wait_until 30 preview_shows "$@" 2>/dev/null || preview_shows "$@" || fail "$1: the preview is not as expected"
}
preview_shows() {  # WHAT FRAME-COLOUR
    local shot="$dir/preview-$RANDOM.bmp"
    driver capture "$editor" "$shot" window >/dev/null
    python3 - "$shot" "$ew" "$eh" "$2" <<'PY'
import struct, sys
shot, W, H, colour = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = open(shot, 'rb').read()
offset, width, height = struct.unpack_from('<I', data, 10)[0], *struct.unpack_from('<ii', data, 18)
stride = (width * 3 + 3) & ~3
def pixel(x, y):
    row = height - 1 - y if height > 0 else y
    at = offset + row * stride + 3 * x
    return data[at + 2], data[at + 1], data[at]
h, a = max(100, H - 74), max(400, W - 222)
e = a * 48 // 100
px, py, pw, ph = e + 214 + 2, 42 + 2, a - e - 8 - 4, h - 36 - 4
fw, fh = pw, pw * 3 // 4
if ph < fh:
    fh, fw = ph, ph * 4 // 3
left, top = px + (pw - fw) // 2, py + (ph - fh) // 2
def game(x, y):
    return left + fw * x // 640, top + fh * y // 480
want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
red, hatch, black = (255, 64, 64), (190, 32, 48), (0, 0, 0)
bad = []
def expect(what, point, colours):
    got = pixel(*point)
    if got not in colours:
        bad.append(f'{what} at {point}: {got}, expected one of {colours}')
expect('video', game(400, 120), [want])
expect('video', game(450, 380), [want])
expect('above the video', game(320, 40), [black])
expect('below the video', game(320, 440), [black])
# An outline is two pixels wide around the mapped edge.
def outline(what, x, y, horizontal):
    points = [(x, y + d) if horizontal else (x + d, y) for d in (-1, 0, 1)]
    if not any(pixel(*p) == red for p in points):
        bad.append(f'{what}: no outline near {(x, y)}: {[pixel(*p) for p in points]}')
x0, y0 = game(100, 150)
x1, y1 = game(300, 250)
outline('rect top', (x0 + x1) // 2, y0, True)
outline('rect bottom', (x0 + x1) // 2, y1, True)
outline('rect left', x0, (y0 + y1) // 2, False)
outline('rect right', x1, (y0 + y1) // 2, False)
rx0, _ = game(576, 80)
rx1, ry = game(640, 240)
outline('right hotspot left edge', rx0, ry, False)
outline('right hotspot right edge at the screen edge', rx1 - 1, ry, False)
# Inside: the hatch over the frame, both seen.
inside = {pixel(x, y) for x in range(x0 + 10, x1 - 10) for y in range((y0 + y1) // 2, (y0 + y1) // 2 + 12)}
if hatch not in inside or want not in inside:
    bad.append(f'rect inside shows {sorted(inside)[:6]}')
# The label in white near the top-left corner.
label = {pixel(x, y) for x in range(x0 + 4, x0 + 90) for y in range(y0 + 3, y0 + 18)}
if (255, 255, 255) not in label:
    bad.append('no white label')
for line in bad:
    print(line, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
}
check_preview "last frame" "$(frame_colour 12)"

# Next wraps to the first frame, then the second; Stop goes back to the first.
driver control-click "$editor" 5110 >/dev/null
driver control-click "$editor" 5110 >/dev/null
check_preview "after Next twice" "$(frame_colour 2)"
driver control-click "$editor" 5109 >/dev/null
check_preview "after Stop" "$(frame_colour 1)"

# Play runs through the frames with the video's sound and stops at the end.
empty_sink
# The click and the watch for Pause in one: the short video may be over
# before a second command would look.
driver wait-control-text "$editor" 5108 "Pause" 60000 click 5108 >/dev/null ||
    fail "Play: the button reads $(driver control-text "$editor" 5108)"
driver wait-control-text "$editor" 5108 "Play" 60000 >/dev/null || fail "Play did not end"
expect_sink_sound Play
check_preview "after Play" "$(frame_colour 1)"

save_as() {  # BUTTON TITLE FILE
    driver control-click "$editor" "$1" >/dev/null
    choose_file "$2" "$2" "$3"
}

save_as 5105 "Decompile QSX As" "$dir/out/script.qsx.asm"
driver wait-control-text "$editor" 5111 "Decompiled to " 60000 >/dev/null || fail "decompile status: $(driver control-text "$editor" 5111)"
cmp -s "$dir/out/script.qsx.asm" "$expected/SCRIPT.QSX.asm" || fail "Decompile wrote another listing"

save_as 5106 "Assemble QSX As" "$dir/out/same.qsx"
driver wait-control-text "$editor" 5111 "Assembled 21 bytes to " 60000 >/dev/null || fail "assemble status: $(driver control-text "$editor" 5111)"
cmp -s "$dir/out/same.qsx" "$data/SCRIPT.QSX" || fail "Assemble As without edits changed the script"
[[ ! -e "$dir/out/same.qsx.tmp" ]] || fail "Assemble As left its temporary file"

# A broken listing: the box, no file dialog, nothing written.
driver control-set-text "$editor" 5101 "zzzz  00" >/dev/null
before="$(ls "$dir/out" | paste -sd' ')"
driver control-click "$editor" 5106 >/dev/null
if box="$(driver wait-dialog "QSX assembly failed" 60000 "$pid")"; then
    [[ "$(driver dialog-text "$box")" == "Invalid assembly offset: zzzz" ]] || fail "assembly error: $(driver dialog-text "$box")"
    driver input-keys "$box" RETURN >/dev/null
    window_gone "$box" || fail "the assembly error box stayed"
else
    fail "a broken listing showed no error box"
fi
driver wait-dialog "Assemble QSX As" 1000 "$pid" >/dev/null && fail "a broken listing opened the file dialog"
[[ "$(ls "$dir/out" | paste -sd' ')" == "$before" ]] || fail "a broken listing wrote a file"

# A click below the last script gives the list the focus and End selects the
# last script, Zeta.QSX; the keyboard's context menu then acts on that
# selection, not on the script under the list's corner.
read -r lx ly lw lh < <(driver control-rect "$editor" 5100)
driver click "$editor" $((lx + 40)) $((ly + lh - 20)) left input >/dev/null
# (The driver's input returns once the editor has taken it.)
driver input-keys "$editor" END >/dev/null
[[ "$(driver control-selection "$editor" 5100)" == 3 ]] || fail "the click did not select Zeta.QSX"
driver wait-control-text "$editor" 5111 "Zeta.QSX — 1001 instructions — no input loops" 60000 >/dev/null ||
    fail "Zeta.QSX status: $(driver control-text "$editor" 5111)"
driver input-keys "$editor" 0x10+F10 >/dev/null
driver input-keys "$editor" ESCAPE >/dev/null
[[ "$(driver control-selection "$editor" 5100)" == 3 ]] ||
    fail "the keyboard's context menu selected row $(driver control-selection "$editor" 5100)"

# Typing into the long listing: the last line's byte 2A becomes 13.
read -r tx ty tw th < <(driver control-rect "$editor" 5101)
driver click "$editor" $((tx + 40)) $((ty + 40)) left input >/dev/null
driver input-keys "$editor" 0x11+END UP HOME RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT DELETE DELETE 1 3 >/dev/null
save_as 5106 "Assemble QSX As" "$dir/out/zeta.qsx"
driver wait-control-text "$editor" 5111 "Assembled 1001 bytes to " 60000 >/dev/null ||
    fail "assembling the edited listing: $(driver control-text "$editor" 5111)"
python3 - "$dir/out/zeta.qsx" "$data/Zeta.QSX" <<'PY' || fail "the typed byte is not in the assembled script"
import sys
got, old = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
sys.exit(0 if got == old[:-1] + b'\x13' else f'{len(got)} bytes, last {got[-1:]!r}')
PY

# A script that does not decode: the error in the pane and in the status bar.
driver click "$editor" $((lx + 40)) $((ly + lh - 20)) left input >/dev/null
driver input-keys "$editor" UP UP >/dev/null
[[ "$(driver control-selection "$editor" 5100)" == 1 ]] || fail "UP UP did not select broken.qsx"
status="$(driver wait-control-text "$editor" 5111 "Unknown opcode" 60000)" || status="$(driver control-text "$editor" 5111)"
[[ "$status" == "Unknown opcode 0x7F at 0x0001" ]] || fail "decode failure status: $status"
[[ "$(driver control-text "$editor" 5101)" == "; Decode failed: $status" ]] ||
    fail "decode failure pane: $(driver control-text "$editor" 5101 | head -1)"

# A right click on a script selects and decodes it before the menu shows; a
# right click below the scripts keeps the selection, and the menu's
# Decompile... lists that script.
driver click "$editor" $((lx + 40)) $((ly + 6)) right input >/dev/null
driver input-keys "$editor" ESCAPE >/dev/null
[[ "$(driver control-selection "$editor" 5100)" == 0 ]] || fail "a right click on alpha.qsx did not select it"
driver wait-control-text "$editor" 5111 "alpha.qsx — 2 instructions — no input loops" 60000 >/dev/null ||
    fail "right click: status $(driver control-text "$editor" 5111)"
driver click "$editor" $((lx + 40)) $((ly + lh - 20)) right input >/dev/null
driver input-keys "$editor" DOWN RETURN >/dev/null
if dialog="$(driver wait-dialog "Decompile QSX As" 60000 "$pid")"; then
    [[ "$(driver control-text "$dialog" 1152 2>/dev/null || driver control-text "$dialog" 1148)" == alpha.qsx.asm ]] ||
        fail "the menu's Decompile... suggests $(driver control-text "$dialog" 1152)"
    type_file_name "$dialog" "$(winpath "$dir/out/alpha.qsx.asm")"
    driver input-keys "$dialog" RETURN >/dev/null
    window_gone "$dialog" || fail "the menu's Decompile...: the file dialog stayed"
    driver wait-control-text "$editor" 5111 "Decompiled to " 60000 >/dev/null || fail "the menu's Decompile... did not finish"
    [[ "$(head -1 "$dir/out/alpha.qsx.asm" | tr -d '\r')" == "; alpha.qsx" ]] || fail "the menu's Decompile... wrote another script"
else
    fail "the list's menu offered no Decompile..."
fi
[[ "$(driver control-selection "$editor" 5100)" == 0 ]] || fail "a right click below the scripts changed the selection"

# The game closes with the editor open: the editor goes with its window.
code="$(driver close "$hwnd" 60000)" || fail "the game did not close"
[[ "$code" == 0 ]] || fail "the game ended with $code"
finish
