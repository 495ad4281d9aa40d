#!/usr/bin/env bash
# The tools window's Asset Browser and Cursors pages, opened from the menu bar
# (Tools > Asset Browser...) on a game-data folder holding the forged game's
# archives, a pair RAW.RL / raw.hvb written here byte by byte (one entry that
# is not a video, one that ends exactly at the archive's end, one a byte past
# it) and the cursor archive as rob.hvb. Driven by keyboard in the tree;
# detail rows read through "Copy value" and the clipboard.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
driver_err="$dir/driver-err.txt"

app_with_game_data "$dir"
mkdir -p "$dir/cli"
run_in "$dir" "$(dirname "$TAVRIN_EXE")/cli-fixtures/tavrin_cli_fixtures.exe" "$(winpath "$dir/fx")"
expect_code 0 "fixture writer"
cp "$dir/fx/data/ROB.HVB" "$dir/data/rob.hvb"
# RAW.RL: 20-byte records (12-byte name, u32 offset, u32 length) into raw.hvb.
python3 - "$dir/data" <<'PY'
import struct, sys
folder = sys.argv[1]
hvb = bytes(range(256)) * 20 + b'tail'            # 5124 bytes
records = [(b'NOTES.TXT', 0, 5000), (b'LAST.BIN', 5120, 4), (b'PAST.BIN', 5120, 5)]
open(f'{folder}/raw.hvb', 'wb').write(hvb)
open(f'{folder}/RAW.RL', 'wb').write(b''.join(n.ljust(12, b'\0') + struct.pack('<II', o, l) for n, o, l in records))
PY
printf '%s' '{"width": 640, "x": 300, "y": 300, "display": 1}' >"$dir/app/config.json"

start_window game "$dir/data" tavrinClass '!' || finish
stop_game() { driver kill "$pid" >/dev/null || true; }
driver input-keys "$hwnd" F10 RIGHT DOWN RETURN >/dev/null
read -r tools _ _ < <(driver wait-window tavrinToolsClass 60000 "$pid") ||
    { fail "Tools > Asset Browser... opened no window"; stop_game; finish; }

status() { driver control-text "$tools" 1006; }
expect_status() {  # WHAT TEXT
    local got
    got="$(status)"
    [[ "$got" == "$2" ]] || fail "$1: status line '$got', expected '$2'"
}
# Keys in the tree: a click on its first row gives it the focus (and selects the root).
# The click is 8 pixels from the one before: two clicks at one point within the
# double-click time (the next call may come that soon) would be a double-click,
# which collapses the root.
tree_clicks=0
tree_keys() {
    local x y
    read -r x y < <(driver row-point "$tools" 1007 0)
    driver click "$tools" $((x - 4 + 8 * (tree_clicks++ % 2))) "$y" left input >/dev/null
    driver input-keys "$tools" "$@" >/dev/null
}

# Opening scans the data root: the root selected, one node per archive pair.
[[ "$(driver control-text "$tools" 1002)" == "$(winpath "$dir/data")" ]] ||
    fail "folder field: $(driver control-text "$tools" 1002)"
expect_status "at opening" 'ZKW Assets'
tree_keys END
expect_status "last archive" 'ZKW Assets\RAW.RL / RAW.HVB'
tree_keys HOME DOWN
expect_status "first archive" 'ZKW Assets\FH.RL / FH.HVB'

# The filter narrows the archives; clearing it brings them back.
driver control-set-text "$tools" 1004 "iNtRo" >/dev/null
expect_status "filter rebuilds from the root" 'ZKW Assets'
tree_keys HOME DOWN DOWN
expect_status "filter intro" 'ZKW Assets\INTRO.RL / INTRO.HVB'
driver control-set-text "$tools" 1004 "" >/dev/null
tree_keys END
expect_status "filter cleared" 'ZKW Assets\RAW.RL / RAW.HVB'

# RAW: the entry ending at the archive's end is listed, the longer one not.
tree_keys END RIGHT RIGHT
expect_status "first raw entry" 'ZKW Assets\RAW.RL / RAW.HVB\LAST.BIN'
tree_keys END
expect_status "last raw entry" 'ZKW Assets\RAW.RL / RAW.HVB\NOTES.TXT'
[[ "$(driver control-enabled "$tools" 1008)" == 0 ]] || fail "Open in VDX Info... enabled for a text entry"

# A right click at client point X Y of the tools window opens a context
# menu; KEYS choose from it once it shows (a popup menu is a window of class
# #32768), and the menu is gone, its command handled, when this returns: the
# next call may come at once.
menu_showing() { driver wait-window '#32768' 0 "$pid" >/dev/null 2>&1; }
menu_gone() { ! menu_showing; }
context_menu() {  # X Y KEY...
    driver click "$tools" "$1" "$2" right input >/dev/null
    wait_until 30 menu_showing || { fail "no context menu at $1 $2"; return 1; }
    driver input-keys "$tools" "${@:3}" >/dev/null
    wait_until 30 menu_gone || { fail "the context menu at $1 $2 stayed"; return 1; }
    driver idle "$tools" >/dev/null
}

# "Copy value" of details row N (0-based): a right click on the row (which
# selects it) and the menu's only item.
copy_row() {
    local x y
    read -r x y < <(driver row-point "$tools" 1005 "$1")
    context_menu "$x" "$y" DOWN RETURN || return 1
    driver clipboard
}
got="$(copy_row 0)"
[[ "$got" == "NOTES.TXT" ]] || fail "Filename row copied as '$got'"
got="$(copy_row 2)"
[[ "$got" == "0x00001388 (5000)" ]] || fail "Length row copied as '$got'"

# The entry ending at the archive's end: its four bytes as one hex row.
tree_keys END UP RIGHT RIGHT
expect_status "raw bytes of LAST.BIN" 'ZKW Assets\RAW.RL / RAW.HVB\LAST.BIN\Raw resource bytes'
got="$(copy_row 2)"
[[ "$got" == "74 61 69 6C" ]] || fail "LAST.BIN's hex row copied as '$got'"

# A VDX entry of INTRO down to its first chunk.
driver control-set-text "$tools" 1004 "intro" >/dev/null
tree_keys HOME DOWN RIGHT RIGHT
first="$(status)"
name="${first##*\\}"
[[ "$first" == "ZKW Assets\\INTRO.RL / INTRO.HVB\\$name" && "$name" == *.vdx ]] || fail "first INTRO entry: $first"
[[ "$(driver control-enabled "$tools" 1008)" == 1 ]] || fail "Open in VDX Info... disabled for $name"
# Expanded nodes: RIGHT moves to the first child; collapsed ones: RIGHT expands.
tree_keys HOME DOWN RIGHT RIGHT RIGHT DOWN RIGHT RIGHT
expect_status "first chunk" "ZKW Assets\\INTRO.RL / INTRO.HVB\\$name\\Chunks\\00000 - 0x20"
read -r offset length < <(python3 - "$dir/data/INTRO.RL" "$name" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
for i in range(0, len(data), 20):
    if data[i:i + 12].split(b'\0')[0].decode() == sys.argv[2]:
        print(*struct.unpack_from('<II', data, i + 12))
PY
)
got="$(copy_row 2)"
want="$(printf '0x%016X (%d)' $((offset + 8)) $((offset + 8)))"
[[ "$got" == "$want" ]] || fail "HVB offset row copied as '$got', expected '$want'"
got="$(copy_row 3)"
[[ "$got" == "0x20 (32)" ]] || fail "Type row copied as '$got'"
# Its stored payload's first 16 bytes.
tree_keys HOME DOWN RIGHT RIGHT DOWN RIGHT RIGHT RIGHT
expect_status "stored payload" "ZKW Assets\\INTRO.RL / INTRO.HVB\\$name\\Chunks\\00000 - 0x20\\Stored payload"
want="$(python3 -c 'import sys
data = open(sys.argv[1], "rb").read()[int(sys.argv[2]) + 16:int(sys.argv[2]) + 32]
print(" ".join(f"{b:02X}" for b in data))' "$dir/data/INTRO.HVB" "$offset")"
stored="$(python3 -c 'import struct, sys
print(struct.unpack_from("<I", open(sys.argv[1], "rb").read(), int(sys.argv[2]) + 10)[0])' "$dir/data/INTRO.HVB" "$offset")"
if ((stored > 4096)); then
    # Longer than 4 KB: a hint, and the bytes in the first piece below it.
    got="$(copy_row 2)"
    [[ "$got" == "Expand this key to inspect 4 KB ranges." ]] || fail "a payload of $stored bytes: row copied as '$got'"
    tree_keys HOME DOWN RIGHT RIGHT DOWN RIGHT RIGHT RIGHT RIGHT RIGHT
    expect_status "first piece" "ZKW Assets\\INTRO.RL / INTRO.HVB\\$name\\Chunks\\00000 - 0x20\\Stored payload\\0x00000000 - 0x00000FFF"
fi
got="$(copy_row 2)"
[[ "$got" == "$want" ]] || fail "first hex row copied as '$got', expected '$want'"

# Save Resource As... from the tree's menu writes the entry's bytes: a right
# click on the entry (third row: root, INTRO, entry), the menu's second and
# last item (END: the menu opens under the pointer, which may have lit its
# first item already).
tree_keys HOME DOWN RIGHT
expect_status "entry to save" "ZKW Assets\\INTRO.RL / INTRO.HVB\\$name"
read -r x y < <(driver row-point "$tools" 1007 2)
context_menu "$x" "$y" END RETURN
if save_dialog="$(driver wait-dialog "Save VDX As" 60000 "$pid")"; then
    driver control-set-text "$save_dialog" 1152 "$(winpath "$dir/saved.vdx")" >/dev/null ||
        driver control-set-text "$save_dialog" 1148 "$(winpath "$dir/saved.vdx")" >/dev/null
    driver input-keys "$save_dialog" RETURN >/dev/null
    driver wait-control-text "$tools" 1006 "Saved original $name bytes." 60000 >/dev/null ||
        fail "status after saving: $(status)"
    python3 - "$dir/data/INTRO.HVB" "$offset" "$length" "$dir/saved.vdx" <<'PY' || fail "saved.vdx is not the entry's bytes"
import sys
hvb, offset, length, saved = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
sys.exit(0 if open(saved, 'rb').read() == open(hvb, 'rb').read()[offset:offset + length] else 1)
PY
else
    fail "no Save VDX As dialog"
fi

# Open in VDX Info... shows the entry on the VDX Info page.
tree_keys HOME DOWN RIGHT
driver control-click "$tools" 1008 >/dev/null
source_shows_entry() {
    source_field="$(driver control-text "$tools" 1020)"
    [[ "$source_field" == *" -> $name" ]]
}
wait_until 30 source_shows_entry || true
[[ "$source_field" == *" -> $name" ]] || fail "VDX Info source after Open in VDX Info...: $source_field"

# The Cursors tab finds rob.hvb; Extract writes what tavrin.exe -c writes.
read -r tx ty _ _ < <(driver control-rect "$tools" 1001)
driver click "$tools" $((tx + 20)) $((ty + 10)) left input >/dev/null
driver input-keys "$tools" RIGHT RIGHT >/dev/null
driver wait-control-text "$tools" 1040 "ROB.HVB found" 30000 >/dev/null || true
[[ "$(driver control-text "$tools" 1040)" == "ROB.HVB found. Click Extract to export cursor images." ]] ||
    fail "Cursors page: $(driver control-text "$tools" 1040)"
driver control-click "$tools" 1041 >/dev/null
driver wait-control-text "$tools" 1040 "Extraction complete!" 60000 >/dev/null ||
    fail "Extract Cursors: $(driver control-text "$tools" 1040)"
# The page asked for ROB.HVB, which the file system found as rob.hvb: the
# tree is named after the name asked for. -c writes into its working folder.
cp "$dir/data/rob.hvb" "$dir/cli/rob.hvb"
(cd "$dir/cli" && wine "$dir/app/tavrin.exe" -c ROB.HVB >"$dir/cli/out.txt" 2>"$dir/cli/err.txt" </dev/null) ||
    fail "tavrin.exe -c: $(grep ERROR "$dir/cli/err.txt")"
if [[ -d "$dir/cli/ROB_HVB" && -d "$dir/data/ROB_HVB" ]]; then
    diff -r "$dir/cli/ROB_HVB" "$dir/data/ROB_HVB" >/dev/null || fail "the page's PNG tree differs from tavrin.exe -c's"
    [[ "$(find "$dir/data/ROB_HVB" -name '*.png' | wc -l)" -gt 9 ]] || fail "too few cursor images"
else
    fail "no cursor tree (page: $(ls "$dir/data"), -c: $(ls "$dir/cli"))"
fi

code="$(driver close "$hwnd" 60000)" || fail "the game did not end"
[[ "$code" == 0 ]] || fail "exit code $code"
finish
