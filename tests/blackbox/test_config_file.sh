#!/usr/bin/env bash
# config.json is created beside the executable (not in the working folder)
# with the default text, in text mode (CRLF); folders with non-ANSI names and
# paths over 260 characters work; wrong-typed values do not stop the program;
# a file that is no JSON object is kept as config.json.bad, with a warning.
. "$(dirname "$0")/lib.sh"
dir="$(test_dir)"
defaults="$dir/defaults.json"
cat >"$defaults" <<'JSON'
{
    "fullscreen": false,
    "width": 640,
    "renderer": "Vulkan",
    "qsxMicroscopePolicy": "dos",
    "qsxHotspotPolicy": "dos",
    "display": 1,
    "x": 100,
    "y": 100,
    "pcmEnabled": true,
    "pcmVolume": 100,
    "midiEnabled": true,
    "midiMode": "opl3",
    "midiBank": 0,
    "midiVolume": 100,
    "soundFont": "default.sf2",
    "mlookSensitivity": 50,
    "raycastFov": 90,
    "raycastSupersample": 4,
    "raycastMegatextureResidentHeight": 256
}
JSON
truncate -s -1 "$defaults"  # the default text ends with the closing brace

long="$dir/Ωμέγα-テスト-ä"
while ((${#long} < 330)); do long="$long/folder-with-a-long-name-0123456789"; done
# folder | what
for folder in "$dir/plain" "$dir/Ωμέγα ünïcode テスト" "$long"; do
    mkdir -p "$folder" "$dir/elsewhere"
    cp "$TAVRIN_EXE" "$folder/tavrin.exe"
    cd "$dir/elsewhere"
    run_in "$dir" "$folder/tavrin.exe" foo
    cd "$dir"
    expect_code 255 "tavrin.exe in $folder"
    expect_crlf_file "$folder/config.json" "$defaults" "config.json beside tavrin.exe in $folder"
    [[ ! -e "$dir/elsewhere/config.json" ]] || fail "config.json was created in the working folder"
    rm -f "$dir/elsewhere/config.json"
done

# Values of the wrong type: the program still starts and leaves the file as it is.
folder="$dir/wrong-types"
mkdir -p "$folder"
cp "$TAVRIN_EXE" "$folder/tavrin.exe"
printf '{"renderer": 1, "width": "x", "fullscreen": "yes"}' >"$folder/config.json"
run_in "$dir" "$folder/tavrin.exe" foo
expect_code 255 "tavrin.exe with wrong-typed config.json"
expect_text "$dir/err.txt" "ERROR: Invalid option: foo\r\nUse -h, --h, -help or --help for available commands.\r\n" \
    "tavrin.exe with wrong-typed config.json (standard error)"
expect_text "$folder/config.json" '{"renderer": 1, "width": "x", "fullscreen": "yes"}' "wrong-typed config.json"

# A truncated file, with CRLF and characters beyond ASCII, in a folder named
# beyond ASCII: a command-line run warns first, naming the place and both
# paths, keeps every byte in config.json.bad and leaves config.json alone.
folder="$dir/Ωμέγα ünïcode テスト"
truncated='{\r\n    "soundFont": "Ωμέγα.sf2",\r\n    "width": 800,\r\n'
printf '%b' "$truncated" >"$folder/config.json"
rm -f "$folder/config.json.bad"
run_in "$dir" "$folder/tavrin.exe" foo
expect_code 255 "tavrin.exe with a truncated config.json"
win="$(winpath "$folder")"
win="${win//\\/\\\\}"  # printf %b reads the backslashes of the expected text
expect_text "$dir/err.txt" "WARNING: Cannot read configuration file $win\\\\config.json: not valid JSON at line 4, column 1; \
using the default settings, and a copy of the file is kept as $win\\\\config.json.bad\r\n\
ERROR: Invalid option: foo\r\nUse -h, --h, -help or --help for available commands.\r\n" \
    "tavrin.exe with a truncated config.json (standard error)"
expect_text "$folder/config.json.bad" "$truncated" "config.json.bad beside tavrin.exe in $folder"
expect_text "$folder/config.json" "$truncated" "truncated config.json after loading"
finish
