#!/usr/bin/env bash
# The tools window, opened from the menu bar (Tools > Asset Browser...): one
# window titled "Tools" (a second opening brings it forward), F11 borderless
# full screen and Escape back, then on the VDX Info page a fixture video from
# tavrin_cli_fixtures opened through Browse... (the file dialog driven by
# typing the path and Enter): the header and status lines, its frames in the
# panel and Play with its sound; Alpha Mode on the delta frame; a real mouse
# stroke with the brush saved as ActorMasks/KEY/00001.vdxmask and shown as an
# edited mask after loading the video again; Save Frame... as an indexed PNG
# and, in Alpha Mode, as RGBA; an ActorMasks file in the way makes the
# autosave fail with one box and keeps the window open on close.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
driver_err="$dir/driver-err.txt"

app_with_game_data "$dir"
run_in "$dir" "$(dirname "$TAVRIN_EXE")/cli-fixtures/tavrin_cli_fixtures.exe" "$(winpath "$dir/fx")"
expect_code 0 "fixture writer"
# The clip's frames with 2 s of sound: Play paces the frames to the sound and
# stops the sound with the last frame, so a sound of a few milliseconds may be
# stopped before a busy machine's audio device has taken any of it.
clip="$dir/fx/data/voiced.vdx"
expected="$dir/fx/expected"
# The tools window opens centred on the game's window: all of it on the screen.
printf '%s' '{"width": 640, "x": 300, "y": 300, "display": 1}' >"$dir/app/config.json"

start_window game "$dir/data" tavrinClass '!' || finish
stop_game() { driver kill "$pid" >/dev/null || true; }

open_tools() {
    driver input-keys "$hwnd" F10 RIGHT DOWN RETURN >/dev/null
    read -r tools _ _ < <(driver wait-window tavrinToolsClass 60000 "$pid")
}

open_tools || { fail "Tools > Asset Browser... opened no window"; stop_game; finish; }
[[ "$(driver title "$tools")" == Tools ]] || fail "the tools window is titled $(driver title "$tools")"
first="$tools"
open_tools || fail "a second Asset Browser... lost the window"
[[ "$tools" == "$first" ]] || fail "a second Asset Browser... made another window ($tools, $first)"

# F11 covers the screen without a frame; Escape leaves it.
read -r w0 h0 < <(driver client-size "$tools")
tools_size_is() {  # WIDTH HEIGHT
    read -r tw th < <(driver client-size "$tools")
    [[ "${tw}x${th}" == "$1x$2" ]]
}
driver input-keys "$tools" F11 >/dev/null
# The window covers the screen; its client edge (2 pixels a side) stays.
wait_until 30 tools_size_is 1276 1020 ||
    fail "F11: client area ${tw}x${th}, expected the 1280x1024 screen less the client edge"
driver input-keys "$tools" ESCAPE >/dev/null
wait_until 30 tools_size_is "$w0" "$h0" || fail "Escape: client area ${tw}x${th}, expected ${w0}x${h0} again"

# The VDX Info tab: a click on the first tab gives the tab control the focus,
# the right arrow selects the next one.
read -r tx ty _ _ < <(driver control-rect "$tools" 1001)
driver click "$tools" $((tx + 20)) $((ty + 10)) left input >/dev/null
driver input-keys "$tools" RIGHT >/dev/null

# Browse... and the file dialog, driven by typing the path and Enter.
load_clip() {
    driver control-click "$tools" 1021 >/dev/null
    choose_file "$1" "Select VDX File" "$clip" || return 1
    driver wait-control-text "$tools" 1032 "Loaded" 60000 >/dev/null || fail "$1: status $(driver control-text "$tools" 1032)"
}
load_clip "first load"
header="$(driver control-text "$tools" 1023)"
[[ "$header" == "Identifier: 0x9267   Unknown: {0x01, 0x02, 0x03, 0x04}   FPS: 10" ]] || fail "header line: $header"
status="$(driver control-text "$tools" 1032)"
[[ "$status" == "Loaded 5 chunks: 1 bitmap, 2 delta/dup, 2 audio" ]] || fail "status line: $status"
[[ "$(driver control-text "$tools" 1025)" == "Dimensions: 32 x 16   Color Depth: 8-bit" ]] ||
    fail "dimensions line: $(driver control-text "$tools" 1025)"
[[ "$(driver control-text "$tools" 1044)" == "Frame 1 / 3" ]] || fail "frame label: $(driver control-text "$tools" 1044)"

# The frame panel shows the frame scaled to fit: every frame pixel's centre
# in the capture has the frame's colour (the checkerboard where transparent).
read -r px py pw ph < <(driver control-rect "$tools" 1036)
# The panel is painted after what changed it: captures until it shows the
# frame (at most 30 s), then fails with what the last capture showed.
check_panel() {
    local what="$1"
    wait_until 30 panel_shows "$@" 2>/dev/null || panel_shows "$@" || fail "$what: the panel does not show the frame"
}
panel_shows() {
    local rgb="$2" mode="${3:-plain}" shot="$dir/panel-$4.bmp"
    driver capture "$tools" "$shot" window >/dev/null
    python3 - "$shot" "$rgb" "$px" "$py" "$pw" "$ph" "$mode" "${5:-}" <<'PY'
import struct, sys
shot, rgbfile, px, py, pw, ph, mode, other = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7]), sys.argv[7], sys.argv[8]
data = open(shot, 'rb').read()
offset, width, height = struct.unpack_from('<I', data, 10)[0], *struct.unpack_from('<ii', data, 18)
stride = (width * 3 + 3) & ~3
def pixel(x, y):
    row = height - 1 - y if height > 0 else y
    at = offset + row * stride + 3 * x
    return data[at + 2], data[at + 1], data[at]
frame = open(rgbfile, 'rb').read()
previous = open(other, 'rb').read() if other else None
fw, fh = 32, 16
# The panel has a client edge of 2 pixels on each side.
cw, ch = pw - 4, ph - 4
scale = min(cw / fw, ch / fh)
dw, dh = max(1, int(fw * scale)), max(1, int(fh * scale))
ox, oy = px + 2 + (cw - dw) // 2, py + 2 + (ch - dh) // 2
bad = 0
for y in range(fh):
    for x in range(fw):
        want = tuple(frame[3 * (y * fw + x):3 * (y * fw + x) + 3])
        if mode == 'alpha':
            tx, ty = x // 4, y // 4
            written = any(frame[3 * (yy * fw + xx):3 * (yy * fw + xx) + 3] != previous[3 * (yy * fw + xx):3 * (yy * fw + xx) + 3]
                          for yy in range(4 * ty, 4 * ty + 4) for xx in range(4 * tx, 4 * tx + 4))
            if not written:
                grey = 192 if (x // 8 + y // 8) % 2 else 240
                want = (grey, grey, grey)
        got = pixel(ox + int((x + 0.5) * dw / fw), oy + int((y + 0.5) * dh / fh))
        if got != want:
            bad += 1
            if bad < 5:
                print(f'pixel {x},{y}: {got} expected {want}', file=sys.stderr)
sys.exit(1 if bad else 0)
PY
}
check_panel "frame 1" "$expected/clip_0001.rgb" plain 1

# Play runs to the last frame with the clip's sound and stops there.
empty_sink
driver control-click "$tools" 1039 >/dev/null
driver wait-control-text "$tools" 1044 "Frame 3 / 3" 60000 >/dev/null || fail "Play did not reach the last frame"
driver wait-control-text "$tools" 1039 "Play" 60000 >/dev/null || fail "the Play button reads $(driver control-text "$tools" 1039)"
expect_sink_sound Play
check_panel "frame 3" "$expected/clip_0003.rgb" plain 3

# Alpha Mode on the delta frame: the checkerboard outside the written tiles.
driver control-click "$tools" 1038 >/dev/null  # Previous: frame 2, the delta
driver wait-control-text "$tools" 1044 "Frame 2 / 3" 60000 >/dev/null || fail "Previous: $(driver control-text "$tools" 1044)"
driver control-check "$tools" 1045 1 >/dev/null
check_panel "alpha mode" "$expected/clip_0002.rgb" alpha 2a "$expected/clip_0001.rgb"

# Save Frame... with Alpha Mode on: RGBA with alpha 0 outside the actor.
save_frame() {
    driver control-click "$tools" 1047 >/dev/null
    choose_file "$2" "Save As" "$1" || return 1
    driver wait-control-text "$tools" 1032 "Frame saved." 60000 >/dev/null || fail "$2: status $(driver control-text "$tools" 1032)"
}
png_colour_type() { python3 -c 'import sys; print(open(sys.argv[1], "rb").read()[25])' "$1"; }
save_frame "$dir/alpha.png" "Save Frame in Alpha Mode"
if [[ -f "$dir/alpha.png" ]]; then
    [[ "$(png_colour_type "$dir/alpha.png")" == 6 ]] || fail "alpha.png is not RGBA"
    ffmpeg -v error -nostdin -i "$dir/alpha.png" -f rawvideo -pix_fmt rgba - >"$dir/alpha.rgba" 2>/dev/null
    python3 - "$dir/alpha.rgba" "$expected/clip_0002.rgb" "$expected/clip_0001.rgb" <<'PY' || fail "alpha.png: wrong alpha"
import sys
rgba, now, before = (open(p, 'rb').read() for p in sys.argv[1:4])
for i in range(32 * 16):
    x, y = i % 32, i // 32
    tx, ty = x // 4, y // 4
    written = any(now[3 * (yy * 32 + xx):3 * (yy * 32 + xx) + 3] != before[3 * (yy * 32 + xx):3 * (yy * 32 + xx) + 3]
                  for yy in range(4 * ty, 4 * ty + 4) for xx in range(4 * tx, 4 * tx + 4))
    if rgba[4 * i + 3] != (255 if written else 0) or (written and rgba[4 * i:4 * i + 3] != now[3 * i:3 * i + 3]):
        sys.exit(f'pixel {x},{y}')
PY
fi

# A brush stroke with the real mouse on frame 2: from frame pixel (2, 2) to
# (10, 2) with the 8-pixel brush includes x 0..13, y 0..5.
driver control-check "$tools" 1049 1 >/dev/null
read -r px py pw ph < <(driver control-rect "$tools" 1036)
point() {  # frame pixel -> tools client point
    python3 -c '
import sys
fx, fy, px, py, pw, ph = map(int, sys.argv[1:7])
cw, ch = pw - 4, ph - 4
scale = min(cw / 32, ch / 16)
dw, dh = max(1, int(32 * scale)), max(1, int(16 * scale))
print(px + 2 + (cw - dw) // 2 + int((fx + 0.5) * dw / 32), py + 2 + (ch - dh) // 2 + int((fy + 0.5) * dh / 16))' "$@" "$px" "$py" "$pw" "$ph"
}
read -r x1 y1 < <(point 2 2)
read -r x2 y2 < <(point 10 2)
driver drag "$tools" "$x1" "$y1" "$x2" "$y2" left 8 >/dev/null
key="$(python3 -c 'import sys
data = open(sys.argv[1], "rb").read()
h = 0xcbf29ce484222325
for b in data:
    h = ((h ^ b) * 0x100000001b3) % 2**64
print(f"{h:016x}-{len(data)}")' "$clip")"
mask="$dir/data/ActorMasks/$key/00001.vdxmask"
# The mask file is written as the stroke goes: wait until it holds all of it.
mask_holds_stroke() {
    python3 - "$mask" 2>"$dir/mask-check.err" <<'PY'
import json, sys
f = json.load(open(sys.argv[1]))
assert f["frame"] == 1 and f["chunk"] == 2 and f["width"] == 32 and f["height"] == 16, f
edits = []
for length, value in f["edits_rle"]:
    edits += [value] * length
want = [255 if (x <= 13 and y <= 5) else 0 for y in range(16) for x in range(32)]
assert edits == want, [(i % 32, i // 32) for i in range(512) if edits[i] != want[i]][:10]
PY
}
wait_until 60 mask_holds_stroke || true
if [[ -f "$mask" ]]; then
    mask_holds_stroke || fail "00001.vdxmask does not hold the stroke: $(tail -1 "$dir/mask-check.err")"
    cmp -s "$dir/data/ActorMasks/$key/source.vdx" "$clip" || fail "source.vdx is not the video"
else
    fail "the stroke wrote no $mask (status: $(driver control-text "$tools" 1032))"
fi
[[ "$(driver control-text "$tools" 1044)" == "Frame 2 / 3 - edited mask" ]] ||
    fail "after the stroke: $(driver control-text "$tools" 1044)"

# Loading the video again finds its mask.
load_clip "second load"
driver control-click "$tools" 1043 >/dev/null
driver wait-control-text "$tools" 1044 "Frame 2 / 3 - edited mask" 60000 >/dev/null ||
    fail "reloaded: $(driver control-text "$tools" 1044)"

# Save Frame... without Alpha Mode: indexed, with the frame's colours.
driver control-check "$tools" 1049 0 >/dev/null
driver control-check "$tools" 1045 0 >/dev/null
save_frame "$dir/plain.png" "Save Frame"
if [[ -f "$dir/plain.png" ]]; then
    [[ "$(png_colour_type "$dir/plain.png")" == 3 ]] || fail "plain.png is not indexed"
    ffmpeg -v error -nostdin -i "$dir/plain.png" -f rawvideo -pix_fmt rgba - 2>/dev/null |
        cmp -s - "$expected/clip_0002.rgba" || fail "plain.png does not show frame 2"
fi

# The close box closes the window.
driver post-close "$tools" >/dev/null
window_gone "$tools" || fail "the close box left the tools window open"

# An ActorMasks file in the way: the autosave fails with one box and the
# window refuses to close.
mv "$dir/data/ActorMasks" "$dir/data/ActorMasks.saved"
printf 'in the way' >"$dir/data/ActorMasks"
open_tools || fail "reopening the tools window"
read -r tx ty _ _ < <(driver control-rect "$tools" 1001)
driver click "$tools" $((tx + 20)) $((ty + 10)) left input >/dev/null
driver input-keys "$tools" RIGHT >/dev/null
load_clip "load beside a file in the way"
driver control-check "$tools" 1049 1 >/dev/null
read -r px py pw ph < <(driver control-rect "$tools" 1036)
read -r x1 y1 < <(point 5 5)
driver drag "$tools" "$x1" "$y1" "$x1" "$y1" left 1 >/dev/null
if box="$(driver wait-dialog "Mask autosave failed" 60000 "$pid")"; then
    driver control-click "$box" 1 >/dev/null
    window_gone "$box" || fail "the autosave box stayed"
else
    fail "no autosave error box"
fi
[[ "$(driver control-text "$tools" 1032)" == "MASK NOT SAVED. Edits remain in memory; fix the save error before changing clips or closing." ]] ||
    fail "status after the failed autosave: $(driver control-text "$tools" 1032)"
driver post-close "$tools" >/dev/null
driver idle "$tools" >/dev/null 2>&1 || true
driver title "$tools" >/dev/null 2>&1 || fail "the tools window closed while its masks could not be saved"
if driver wait-dialog "Mask autosave failed" 2000 "$pid" >/dev/null 2>&1; then fail "the autosave box came twice"; fi

# Ending the program closes it regardless.
code="$(driver close "$hwnd" 60000)" || fail "the game did not end"
[[ "$code" == 0 ]] || fail "exit code $code"
finish
