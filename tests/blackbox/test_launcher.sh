#!/usr/bin/env bash
# "tavrin.exe" alone shows the launcher: class tavrinLauncherClass, 1280 x 720,
# the banner, the panel and its texts. Escape ends with code 0 without the
# game and leaves config.json as it was; unchecking Enable music greys its
# controls; a configuration that cannot be saved is reported (its path as it
# is, also beyond ASCII) and the launcher stays; values chosen by keyboard and PLAY land in config.json and
# the game window opens.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"

app_with_game_data "$dir"
config="$dir/app/config.json"

start_launcher() {
    printf '%s' "$1" >"$config"
    start_window launcher "$dir/data" tavrinLauncherClass || return 1
    launcher="$hwnd"
}

# Prints "R G B" of the pixel at X Y of a 24-bit bottom-up BMP.
pixel() {
    python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
x, y = int(sys.argv[2]), int(sys.argv[3])
stride = (width * 3 + 3) & ~3
row = height - 1 - y if height > 0 else y
b, g, r = data[offset + row * stride + 3 * x: offset + row * stride + 3 * x + 3]
print(r, g, b)
PY
}

# Counts the pixels of colour R G B inside the rectangle X Y W H.
count_colour() {
    python3 - "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
x0, y0, w, h, r, g, b = map(int, sys.argv[2:9])
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
n = 0
for y in range(y0, y0 + h):
    row = height - 1 - y
    for x in range(x0, x0 + w):
        p = offset + row * stride + 3 * x
        if (data[p + 2], data[p + 1], data[p]) == (r, g, b):
            n += 1
print(n)
PY
}

near() {
    python3 -c 'import sys; a=list(map(int,sys.argv[1].split())); b=list(map(int,sys.argv[2].split())); sys.exit(0 if all(abs(x-y)<=8 for x,y in zip(a,b)) else 1)' "$1" "$2"
}

# The window, its banner, panel and texts.
start_launcher '{"width": 960, "midiVolume": 35}' || finish
[[ "${width}x${height}" == 1280x720 ]] || fail "launcher client area $width x $height"
[[ "$(driver title "$launcher")" == "tavrin $TAVRIN_VERSION Launcher" ]] || fail "launcher title $(driver title "$launcher")"
# The banner and the panel are painted once the window shows: captures until
# the banner's moon is there, then the checks read that capture.
launcher_painted() {
    driver capture "$launcher" "$(winpath "$dir/launcher.bmp")" >/dev/null &&
        near "$(pixel "$dir/launcher.bmp" 1010 150)" "245 232 196"
}
wait_until 30 launcher_painted || [[ -f "$dir/launcher.bmp" ]] || fail "capture failed"
# The banner's moon (drawn at 1010,150) and its sky above the panel.
near "$(pixel "$dir/launcher.bmp" 1010 150)" "245 232 196" || fail "banner moon: $(pixel "$dir/launcher.bmp" 1010 150)"
near "$(pixel "$dir/launcher.bmp" 700 20)" "$(python3 -c 'print(*[round(a+(b-a)*20/719) for a,b in zip((24,16,52),(135,112,202))])')" ||
    fail "banner sky: $(pixel "$dir/launcher.bmp" 700 20)"
# Panel fill and frame.
[[ "$(pixel "$dir/launcher.bmp" 40 660)" == "43 31 76" ]] || fail "panel fill: $(pixel "$dir/launcher.bmp" 40 660)"
[[ "$(pixel "$dir/launcher.bmp" 32 400)" == "112 91 164" ]] || fail "panel frame: $(pixel "$dir/launcher.bmp" 32 400)"
# The headings in their colour, the labels and version text in white.
(( $(count_colour "$dir/launcher.bmp" 62 197 100 30 245 204 103) > 20 )) || fail "no VIDEO heading"
(( $(count_colour "$dir/launcher.bmp" 62 409 100 30 245 204 103) > 20 )) || fail "no AUDIO heading"
(( $(count_colour "$dir/launcher.bmp" 62 238 100 25 255 255 255) > 20 )) || fail "no Renderer label"
(( $(count_colour "$dir/launcher.bmp" 846 548 300 30 255 255 255) > 40 )) || fail "no version text"
# The controls show the configuration.
[[ "$(driver control-text "$launcher" 2003)" == "960 x 480" ]] || fail "window size shows $(driver control-text "$launcher" 2003)"
[[ "$(driver control-text "$launcher" 2001)" == "Vulkan" ]] || fail "renderer shows $(driver control-text "$launcher" 2001)"

# Unchecking Enable music greys its controls at once.
[[ "$(driver control-enabled "$launcher" 2006)" == 1 ]] || fail "music output disabled at start"
# (control-check returns once the launcher has handled the click.)
driver control-check "$launcher" 2005 0 >/dev/null
[[ "$(driver control-enabled "$launcher" 2006)" == 0 ]] || fail "music output still enabled without music"
[[ "$(driver control-enabled "$launcher" 2007)" == 0 ]] || fail "music volume still enabled without music"
driver control-check "$launcher" 2005 1 >/dev/null
[[ "$(driver control-enabled "$launcher" 2006)" == 1 ]] || fail "music output not enabled again"

# Escape: exit code 0, no game, config.json untouched.
before="$(cat "$config")"
driver input-keys "$launcher" ESCAPE >/dev/null
code="$(driver wait-exit "$pid" 60000)" || fail "Escape did not end the launcher"
[[ "$code" == 0 ]] || fail "exit code $code after Escape"
[[ "$(cat "$config")" == "$before" ]] || fail "Escape changed config.json"
grep -q "engine initialization" "$dir/data/stdout.txt" 2>/dev/null && fail "the engine ran after Escape"

# A configuration that cannot be saved: PLAY shows the error box, the
# launcher stays and no game starts; Escape still ends it with code 0.
start_launcher '{"width": 960}' || finish
mkdir "$dir/app/config.json.tmp"
driver input-keys "$launcher" RETURN >/dev/null
if box="$(driver wait-dialog "Cannot save launcher settings" 60000 "$pid")"; then
    text="$(driver dialog-text "$box")"
    [[ "$text" == "Failed to save temporary configuration file: "* ]] || fail "save error box text: $text"
    driver control-click "$box" 1 >/dev/null
    window_gone "$box" || fail "the error box stayed"
    driver idle "$launcher" >/dev/null 2>&1 || true
    driver title "$launcher" >/dev/null 2>&1 || fail "the launcher closed after a failed save"
    driver wait-window tavrinClass 1000 "$pid" >/dev/null 2>&1 && fail "the game started after a failed save"
else
    fail "no error box for a configuration that cannot be saved"
fi
driver input-keys "$launcher" ESCAPE >/dev/null
code="$(driver wait-exit "$pid" 60000)" || fail "Escape did not end the launcher after a failed save"
[[ "$code" == 0 ]] || fail "exit code $code after a failed save and Escape"
rmdir "$dir/app/config.json.tmp"

# The same box for a program in a folder whose name is beyond ASCII shows
# that name as it is.
other="$dir/Spiel für äpp"
mkdir -p "$other/config.json.tmp"
cp "$TAVRIN_EXE" "$other/tavrin.exe"
printf '%s' '{"width": 960}' >"$other/config.json"
if pid="$(start_program "$dir/data" "$other/tavrin.exe")" &&
    read -r other_launcher _ < <(driver wait-window tavrinLauncherClass 30000 "$pid"); then
    driver input-keys "$other_launcher" RETURN >/dev/null
    if box="$(driver wait-dialog "Cannot save launcher settings" 10000 "$pid")"; then
        text="$(driver dialog-text "$box")"
        [[ "$text" == "Failed to save temporary configuration file: "*"\\Spiel für äpp\\config.json.tmp" ]] ||
            fail "save error box text beyond ASCII: $text"
        driver control-click "$box" 1 >/dev/null
    else
        fail "no error box for a configuration beyond ASCII that cannot be saved"
    fi
    driver input-keys "$other_launcher" ESCAPE >/dev/null
    code="$(driver wait-exit "$pid" 20000)" || fail "Escape did not end the launcher in the folder beyond ASCII"
else
    fail "the launcher in a folder beyond ASCII did not start"
fi

# Keyboard choices, then Enter (PLAY): the focus starts on PLAY; Tab goes
# round to the renderer list (Down: DirectX 11), the window sizes (Down:
# 1280), the music output (Down: General MIDI device), the music volume
# (Home: 0) and the sound check box (Space: off).
start_launcher '{"width": 960, "renderer": "Vulkan", "midiMode": "opl3", "x": 10, "y": 20}' || finish
driver input-keys "$launcher" TAB TAB DOWN TAB TAB DOWN TAB TAB TAB DOWN TAB HOME TAB SPACE RETURN >/dev/null
if read -r game _ _ < <(driver wait-window tavrinClass 30000 "$pid"); then
    [[ "$(config_value renderer)" == '"DirectX"' ]] || fail "renderer saved as $(config_value renderer)"
    [[ "$(config_value width)" == 1280 ]] || fail "width saved as $(config_value width)"
    [[ "$(config_value midiMode)" == '"general"' ]] || fail "midiMode saved as $(config_value midiMode)"
    [[ "$(config_value midiVolume)" == 0 ]] || fail "midiVolume saved as $(config_value midiVolume)"
    [[ "$(config_value pcmEnabled)" == false ]] || fail "pcmEnabled saved as $(config_value pcmEnabled)"
    [[ "$(config_value fullscreen)" == false ]] || fail "fullscreen saved as $(config_value fullscreen)"
    read -r gw gh < <(driver client-size "$game")
    [[ "${gw}x${gh}" == 1280x640 ]] || fail "game client area $gw x $gh, expected the chosen 1280x640"
    code="$(driver close "$game" 30000)" || fail "closing the game failed"
    [[ "$code" == 0 ]] || fail "exit code $code after the game closed"
else
    fail "PLAY did not start the game"
    driver kill "$pid" >/dev/null || true
fi
finish
