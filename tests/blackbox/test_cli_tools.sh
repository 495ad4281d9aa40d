#!/usr/bin/env bash
# The command-line tools on a fixture data folder: -r, -v, -g, -c, -p (PNG,
# raw, WAV and video through ffmpeg) and -x, checking the printed text, the
# files written and their contents, and the exit codes. The fixtures and the
# results they must give come from tavrin_cli_fixtures; pictures are decoded
# with Debian's ffmpeg, not with tavrin's own PNG reader.
. "$(dirname "$0")/lib.sh"
dir="$(test_dir)"
tools="$(dirname "$TAVRIN_EXE")/cli-fixtures"
cp "$TAVRIN_EXE" "$dir/tavrin.exe"
exe="$dir/tavrin.exe"
fx="$dir/fx"
expected="$fx/expected"

run_in "$dir" "$tools/tavrin_cli_fixtures.exe" "$(winpath "$fx")"
expect_code 0 "fixture writer"
cd "$fx"

# Runs tavrin.exe in the current folder: out.txt, err.txt and $run_code in $dir.
tavrin() { run_in "$dir" "$exe" "$@"; }
quiet_stderr() { [[ ! -s "$dir/err.txt" ]] || fail "$1 wrote to standard error: $(head -c 300 "$dir/err.txt")"; }
same_file() { cmp -s "$1" "$2" || fail "$3: $1 differs from $2"; }
# A PNG decoded by ffmpeg to RGBA must equal the expected RGBA bytes.
same_picture() {
    if ! ffmpeg -v error -nostdin -i "$1" -f rawvideo -pix_fmt rgba - 2>"$dir/ffmpeg-err.txt" | cmp -s - "$2"; then
        fail "$3: $1 does not show the picture in $2 $(head -c 200 "$dir/ffmpeg-err.txt")"
    fi
}
size_of() { stat -c %s "$1"; }
# Text for expect_text (which reads backslash escapes) that shows `$1` as it is.
literal() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }

# ---- -r: the index as a table -------------------------------------------
tavrin -r data/FH.RL
expect_code 0 "-r"
quiet_stderr "-r"
table="RL Offset  | Filename        | Offset     | Length    \r\n$(printf '%.0s-' {1..53})\r\n"
offset=0
i=0
for name in f_1bc.vdx gu61.xmi still.VDX empty.vdx; do
    length="$(size_of "$expected/members/FH/$i")"
    table+="$(printf '%10d | %-15s | %10d | %10d' $((i * 20)) "$name" "$offset" "$length")\r\n"
    offset=$((offset + length))
    i=$((i + 1))
done
table+="Number of archive entries: 4\r\n"
expect_text "$dir/out.txt" "$table" "-r data/FH.RL"
tavrin --rl data/NONE.RL
expect_code 1 "-r on a missing index"
expect_text "$dir/err.txt" "ERROR: Failed to open RL file: data/NONE.RL\r\n" "-r on a missing index"

# ---- -v: one video, an archive, errors ----------------------------------
tavrin -v data/clip.vdx
expect_code 0 "-v clip"
quiet_stderr "-v clip"
grep -q $'^File: data/clip.vdx\r$' "$dir/out.txt" || fail "-v: file line"
grep -q $'^  Identifier: 0x9267\r$' "$dir/out.txt" || fail "-v: identifier"
grep -q $'^  Unknown: 01 02 03 04 \r$' "$dir/out.txt" || fail "-v: unknown bytes"
grep -q $'^  Frame rate: 10\r$' "$dir/out.txt" || fail "-v: frame rate"
grep -q $'^numXTiles      \tuint16_t        \t8 (0x8)             \tNumber of tiles' "$dir/out.txt" ||
    fail "-v: tiles across"
grep -q $'^numYTiles      \tuint16_t        \t4 (0x4)             \t' "$dir/out.txt" || fail "-v: tiles down"
grep -q $'^palette        \tRGBColor\[\]      \t768 bytes           \t' "$dir/out.txt" || fail "-v: palette"
grep -q $'^0x20  | 0x77    |' "$dir/out.txt" || fail "-v: coded bitmap chunk row"
grep -q $'^Number of Chunks: 5\r$' "$dir/out.txt" || fail "-v: chunk count"
tavrin --vdx data/FH.hvb
expect_code 0 "-v archive"
grep -c $'^File: ' "$dir/out.txt" | grep -qx 3 || fail "-v archive: three reports"
grep -q $'^Skipping non-VDX resource: gu61\r$' "$dir/out.txt" || fail "-v archive: skipped song"
grep -q $'^File: still\r$' "$dir/out.txt" || fail "-v archive: report of still"
tavrin -v data/notes.txt
expect_code 1 "-v on a text file"
expect_text "$dir/err.txt" "ERROR: -v requires a .VDX file or a .HVB archive with its matching .RL index.\r\n" "-v txt"
tavrin -v data/broken.vdx
expect_code 1 "-v broken"
expect_text "$dir/err.txt" "ERROR: Truncated VDX chunk payload\r\n" "-v broken"

# ---- -g: extraction, unsafe and repeated names --------------------------
tavrin -g data/FH.RL
expect_code 0 "-g"
quiet_stderr "-g"
expect_text "$dir/out.txt" "Wrote: data/FH\\\\f_1bc.vdx\r\nSkipping non-VDX resource: gu61\r\nWrote: data/FH\\\\still.vdx\r\nWrote: data/FH\\\\empty.vdx\r\nExtracted 3 VDX files.\r\n" "-g"
same_file data/FH/f_1bc.vdx "$expected/members/FH/0" "-g"
same_file data/FH/still.vdx "$expected/members/FH/2" "-g"
same_file data/FH/empty.vdx "$expected/members/FH/3" "-g"
for archive in DOTS DEV; do
    before="$(find "$fx" | sort)"
    tavrin --hvb "data/$archive.RL"
    expect_code 1 "-g $archive"
    expect_text "$dir/err.txt" "ERROR: Invalid archive resource filename\r\n" "-g $archive"
    same_file "data/$archive/ok.vdx" "$expected/members/$archive/0" "-g $archive"
    after="$(find "$fx" | sort)"
    added="$(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
    [[ "$added" == "$fx/data/$archive $fx/data/$archive/ok.vdx " ]] || fail "-g $archive wrote more: $added"
done
tavrin -g data/TWIN.RL
expect_code 0 "-g TWIN"
same_file data/TWIN/twin.vdx "$expected/members/TWIN/0" "-g TWIN first"
same_file data/TWIN/TWIN_2.vdx "$expected/members/TWIN/1" "-g TWIN second"
grep -q $'^Extracted 2 VDX files.\r$' "$dir/out.txt" || fail "-g TWIN count"

# ---- -c: cursor frames --------------------------------------------------
tavrin -c data/ROB.HVB
expect_code 0 "-c"
quiet_stderr "-c"
head -c 400 "$dir/out.txt" | grep -q $'^\r$' || fail "-c: empty first line"
grep -q $'^\\[Processing Cursor 0\\] Offset: 0x0\r$' "$dir/out.txt" || fail "-c: cursor 0 line"
grep -q $'^\\[Processing Cursor 7\\] Offset: 0xA455\r$' "$dir/out.txt" || fail "-c: cursor 7 line"
grep -q $'^  Wrote: 099.png\r$' "$dir/out.txt" || fail "-c: 100th frame"
# Each cursor's frames (one size) are decoded by one ffmpeg, in the order of
# their names, and must be the expected frames one after another: a hundred
# ffmpeg starts took minutes on a busy machine. Where they differ, each frame
# is decoded on its own to name the ones that do.
written=0
for folder in "$expected"/cursors/*/; do
    folder="$(basename "$folder")"
    wants=("$expected/cursors/$folder"/*.rgba)
    if ! ffmpeg -v error -nostdin -f image2 -pattern_type glob -i "ROB_HVB/$folder/PNG/*.png" \
        -f rawvideo -pix_fmt rgba - 2>"$dir/ffmpeg-err.txt" | cmp -s - <(cat "${wants[@]}"); then
        fail "-c $folder: the frames in ROB_HVB/$folder/PNG are not the ${#wants[@]} expected ones" \
            "$(head -c 200 "$dir/ffmpeg-err.txt")"
        for want in "${wants[@]}"; do
            same_picture "ROB_HVB/$folder/PNG/$(basename "$want" .rgba).png" "$want" "-c $folder"
        done
    fi
    written=$((written + ${#wants[@]}))
done
[[ "$written" == "$(find ROB_HVB -name '*.png' | wc -l)" ]] || fail "-c wrote other files"
[[ ! -e data/ROB_HVB ]] || fail "-c wrote beside the archive"

# ---- -p: frames, sound, raw ---------------------------------------------
tavrin --png data/clip.vdx
expect_code 0 "-p"
quiet_stderr "-p"
# The folder is the VDX's folder joined with its stem, so a Windows separator follows "data".
expect_text "$dir/out.txt" "$(literal 'Writing: data\clip\clip.wav')\r\n$(literal 'Writing: data\clip\clip_0001.png')\r\n$(literal 'Writing: data\clip\clip_0002.png')\r\n$(literal 'Writing: data\clip\clip_0003.png')\r\n" "-p"
for n in 0001 0002 0003; do same_picture "data/clip/clip_$n.png" "$expected/clip_$n.rgba" "-p frame $n"; done
tail -c +45 data/clip/clip.wav | cmp -s - "$expected/clip.pcm" || fail "-p: WAV samples"
pcm_size="$(size_of "$expected/clip.pcm")"
[[ "$(od -An -tu4 -j4 -N4 data/clip/clip.wav | tr -d ' ')" == $((pcm_size + 36)) ]] || fail "-p: RIFF size"
[[ "$(od -An -tu4 -j40 -N4 data/clip/clip.wav | tr -d ' ')" == "$pcm_size" ]] || fail "-p: data size"
[[ "$(ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 data/clip/clip.wav)" == "22050,1" ]] ||
    fail "-p: WAV format"
tavrin -p data/clip.vdx --raw
expect_code 0 "-p raw"
for n in 0001 0002 0003; do same_file "data/clip/clip_$n.raw" "$expected/clip_$n.rgb" "-p raw frame $n"; done
tavrin -p data/broken.vdx
expect_code 1 "-p broken"
expect_text "$dir/err.txt" "ERROR: Truncated VDX chunk payload\r\n" "-p broken"
[[ ! -e data/broken ]] || fail "-p broken made a folder"

# ---- -p video: the real ffmpeg behind a Windows stand-in -----------------
tavrin -p data/clip.vdx video
expect_code 1 "-p video without ffmpeg"
expect_text "$dir/err.txt" "ERROR: FFmpeg is not installed or not in PATH\r\n" "-p video without ffmpeg"
bin="$dir/bin"
mkdir -p "$bin"
cp "$tools/tavrin_media_shim.exe" "$bin/ffmpeg.exe"
cp "$tools/tavrin_media_shim.exe" "$bin/ffplay.exe"
cat >"$bin/shim-run.sh" <<'SCRIPT'
#!/bin/sh
done="$1"
shift
"$@" >>"$(dirname "$done")/ffmpeg-output.log" 2>&1 </dev/null
echo $? >"$done.tmp"
mv "$done.tmp" "$done"
SCRIPT
export WINEPATH
WINEPATH="$(winpath "$bin")"
tavrin -p "data/50%d clip.vdx" -video
expect_code 0 "-p video"
quiet_stderr "-p video"
mkv="data/50%d clip/50%d clip.mkv"
[[ -s "$mkv" ]] || fail "-p video: no MKV ($(tail -5 "$bin/ffmpeg-output.log" 2>/dev/null))"
if [[ -s "$mkv" ]]; then
    [[ "$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames,width,height,codec_name -of csv=p=0 "$mkv")" == "hevc,32,16,3" ]] ||
        fail "-p video: MKV streams $(ffprobe -v error -count_frames -show_entries stream=nb_read_frames,width,height,codec_name -of csv=p=0 "$mkv")"
fi
folder="$(winpath "data/50%d clip")"
expect_text "$bin/ffplay.log" "-loop\n0\n$(literal "$folder\\50%d clip.mkv")\n--\n" "-p video: ffplay arguments"
# Every '%' of the folder and the name is doubled; only the frame number is a pattern.
grep -qxF -- "${folder//%/%%}\\50%%d clip_%04d.png" "$bin/ffmpeg.log" || fail "-p video: frame pattern $(cat "$bin/ffmpeg.log")"
grep -qxF -- "10.000000" "$bin/ffmpeg.log" || fail "-p video: frame rate"
TAVRIN_SHIM_FFPLAY_EXIT=3 run_in "$dir" "$exe" -p data/clip.vdx video
expect_code 1 "-p video with a failing preview"
expect_text "$dir/err.txt" "ERROR: ffplay preview failed; MKV was created at $(literal "$(winpath data/clip)\\clip.mkv")\r\n" "-p video preview"
unset WINEPATH

# ---- -x: songs from the data root --------------------------------------
cd "$fx/game"
tavrin -x gu61
expect_code 0 "-x"
quiet_stderr "-x"
expect_text "$dir/out.txt" "Wrote: GU61.mid\r\n" "-x"
same_file GU61.mid "$expected/GU61.mid" "-x"
tavrin --xmi INTRO --extract
expect_code 0 "-x extract"
[[ -s intro.mid ]] || fail "-x extract: no intro.mid"
tavrin -x gu62
expect_code 1 "-x unknown song"
expect_text "$dir/err.txt" "ERROR: XMI file not found.\r\n" "-x unknown song"
# Played once through the configured back end (the default "opl3") into the
# bench's sound sink.
tavrin -x GU61 -p
expect_code 0 "-x play"
quiet_stderr "-x play"
: "${TAVRIN_SOUND_FILE:?run on the Wine bench}"
# TUNE through each back end: four notes 250 ms apart at their pitches, the
# release over within 250 ms of the song's end. An unlisted mode warns with its
# name and plays on opl3; General MIDI has no device under Wine.
# midiMode ("-" leaves it out) | onset tolerance (ms) | standard error
while read -r mode tolerance message; do
    what="-x play, mode $mode"
    if [[ "$mode" == - ]]; then
        printf '{}' >"$dir/config.json"
    else
        printf '{"midiMode": "%s"}' "$mode" >"$dir/config.json"
    fi
    rm -f "$TAVRIN_SOUND_FILE"
    tavrin -x TUNE -p
    expect_code 0 "$what"
    if [[ -z "$message" ]]; then
        quiet_stderr "$what"
    else
        # Wine's own ALSA sequencer reports that the bench has no MIDI device.
        grep -v '^ALSA lib ' "$dir/err.txt" >"$dir/err-tavrin.txt" || true
        expect_text "$dir/err-tavrin.txt" "$message\r\n" "$what"
    fi
    [[ "$mode" != general ]] || continue
    cp "$TAVRIN_SOUND_FILE" "$dir/sound-$mode.raw" 2>/dev/null || { fail "$what: no sound"; continue; }
    notes_in_sink "$dir/sound-$mode.raw" >"$dir/notes-$mode.txt" 2>"$dir/notes-$mode.err" ||
        { fail "$what: $(cat "$dir/notes-$mode.err")"; continue; }
    check_notes "$what" "$dir/notes-$mode.txt" "$tolerance" 1300
done <<'CASES'
- 5
wavetable 15
OPL3 5 WARNING: Unknown music mode 'OPL3', defaulting to opl3.
general 0 ERROR: midiStreamOpen failed.
CASES
rm -f "$dir/config.json"

finish
