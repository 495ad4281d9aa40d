#!/usr/bin/env bash
# The black-box driver itself, on a small window of known contents: start,
# wait for the window, capture its pixels, send keys, text and a click, hold
# and press keys, move the mouse, turn the wheel, act from a watch (saving
# what it sees), capture a series, count the pictures shown, close, and read
# the exit code of a program that has ended.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
window_exe="$(dirname "$TAVRIN_DRIVER")/tavrin_test_window.exe"
driver_err="$dir/driver.err"

driver --help >"$dir/help.txt" || fail "driver --help failed"
grep -q "wait-window CLASS" "$dir/help.txt" && grep -q "wheel WINDOW STEPS" "$dir/help.txt" ||
    fail "driver --help does not list its commands"

pid="$(start_program "$dir" "$window_exe")" || fail "start failed"
read -r hwnd width height < <(driver wait-window tavrinDriverTestWindow 30000 "$pid" | tr -d '\r') ||
    { fail "no test window"; finish; }
[[ "$width $height" == "320 200" ]] || fail "client size $width x $height, expected 320 x 200"
[[ "$(driver client-size "$hwnd" | tr -d '\r')" == "320 200" ]] || fail "client-size"

pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
for file in shot.bmp shot.png; do
    for method in window screen; do
        rm -f "$dir/$file"
        driver capture "$hwnd" "$(winpath "$dir/$file")" "$method" >/dev/null || fail "capture $method to $file"
        [[ "$(pixel "$dir/$file" 5 5)" == "#FF0000" ]] || fail "$method $file: top left is $(pixel "$dir/$file" 5 5)"
        [[ "$(pixel "$dir/$file" 314 194)" == "#0000FF" ]] ||
            fail "$method $file: bottom right is $(pixel "$dir/$file" 314 194)"
        [[ "$(identify -format '%w %h' "$dir/$file")" == "320 200" ]] || fail "$method $file: size"
    done
done

# Waits (up to 30 s) until the window's title is $1.
title_is() {
    title="$(driver title "$hwnd" | tr -d '\r')"
    [[ "$title" == "$1" ]]
}
expect_title() {
    title=""
    wait_until 30 title_is "$1" || fail "title '$title', expected '$1'"
}

driver key tavrinDriverTestWindow a F1 || fail "key"
driver text "$hwnd" "xy" || fail "text"
driver click "$hwnd" 10 20 || fail "click"
expect_title "keys=65,112, ups=65,112, chars=axy clicks=10,20; raw=0,0 wheel="

# A held key stays down for the time asked, then comes up.
started=$(date +%s%N)
driver hold "$hwnd" D 600 || fail "hold"
held=$((($(date +%s%N) - started) / 1000000))
((held >= 600)) || fail "hold returned after $held ms"
expect_title "keys=65,112,68, ups=65,112,68, chars=axyd clicks=10,20; raw=0,0 wheel="
driver hold "$hwnd" 0x57 200 input || fail "hold by input"
expect_title "keys=65,112,68,87, ups=65,112,68,87, chars=axydw clicks=10,20; raw=0,0 wheel="

# A chord: its keys go down in order and come up in reverse order, so Shift
# is held while A is typed.
driver input-keys "$hwnd" SHIFT+A || fail "input-keys chord"
expect_title "keys=65,112,68,87,16,65, ups=65,112,68,87,65,16, chars=axydwA clicks=10,20; raw=0,0 wheel="

# Relative mouse motion arrives as raw input.
driver mouse-move "$hwnd" 40 -7 || fail "mouse-move"
expect_title "keys=65,112,68,87,16,65, ups=65,112,68,87,65,16, chars=axydwA clicks=10,20; raw=40,-7 wheel="

# Wheel notches: one message of 120 per step, negative towards the user.
driver wheel "$hwnd" 2 || fail "wheel 2"
driver wheel "$hwnd" -3 || fail "wheel -3"
expect_title "keys=65,112,68,87,16,65, ups=65,112,68,87,65,16, chars=axydwA clicks=10,20; raw=40,-7 wheel=120,120,-120,-120,-120,"
for bad in 1.5 x ""; do
    driver wheel "$hwnd" "$bad" && fail "wheel '$bad' was taken"
done
grep -q "bad steps: x" "$dir/driver.err" || fail "wheel x: no error text"

# A pressed key stays down until it is released.
driver press "$hwnd" E || fail "press"
expect_title "keys=65,112,68,87,16,65,69, ups=65,112,68,87,65,16, chars=axydwAe clicks=10,20; raw=40,-7 wheel=120,120,-120,-120,-120,"
driver release "$hwnd" E || fail "release"
expect_title "keys=65,112,68,87,16,65,69, ups=65,112,68,87,65,16,69, chars=axydwAe clicks=10,20; raw=40,-7 wheel=120,120,-120,-120,-120,"

# The watch's actions, in order: a click at once, then a key's down and up,
# then the end; what it sees of the two-coloured window is "mixed".
driver watch "$hwnd" 60000 0 CLICK:30,40 +0 DOWN:F +0 UP:F +0 END >"$dir/watch.txt" || fail "watch"
expect_title "keys=65,112,68,87,16,65,69,70, ups=65,112,68,87,65,16,69,70, chars=axydwAef clicks=10,20;30,40; raw=40,-7 wheel=120,120,-120,-120,-120,"
[[ "$(tr -d '\r' <"$dir/watch.txt" | awk '{print $2, $3}' | paste -sd' ')" == "mixed  action CLICK:30,40 action DOWN:F action UP:F action END" ]] ||
    fail "watch output: $(tr -d '\r' <"$dir/watch.txt" | paste -sd' ')"
# A colour the window never shows: the watch ends at its limit and says so.
driver watch "$hwnd" 500 until ff0000 100 >"$dir/limit.txt" || fail "watch until"
[[ "$(tr -d '\r' <"$dir/limit.txt" | awk '{print $2}' | paste -sd' ')" == "mixed limit" ]] ||
    fail "watch until: $(tr -d '\r' <"$dir/limit.txt" | paste -sd' ')"

# Pictures saved by a watch: the very samples it acted on, two of them.
driver watch "$hwnd" 60000 0 "SAVE:$(winpath "$dir/saved-0.bmp")" +10 "SAVE:$(winpath "$dir/saved-1.bmp")" +0 END \
    >"$dir/save.txt" || fail "watch save"
for n in 0 1; do
    [[ "$(pixel "$dir/saved-$n.bmp" 5 5)" == "#FF0000" && "$(pixel "$dir/saved-$n.bmp" 314 194)" == "#0000FF" ]] ||
        fail "watch save: saved-$n.bmp: $(tr -d '\r' <"$dir/save.txt" | paste -sd' ')"
done

# A series of captures in one run.
driver captures "$hwnd" "$(winpath "$dir/series")" 3 10 || fail "captures"
for n in 00 01 02; do
    [[ "$(pixel "$dir/series-$n.bmp" 5 5)" == "#FF0000" && "$(pixel "$dir/series-$n.bmp" 314 194)" == "#0000FF" ]] ||
        fail "captures: series-$n.bmp"
done

# Counting pictures: a window that does not change shows no change over many
# captures.
line="$(driver pictures "$hwnd" 500 | tr -d '\r')" || fail "pictures"
[[ "$line" =~ ^captures\ ([0-9]+)\ changes\ ([0-9]+)\ seconds\ ([0-9.]+)$ ]] || fail "pictures: '$line'"
((BASH_REMATCH[1] >= 2 && BASH_REMATCH[2] == 0)) || fail "pictures of a still window: '$line'"

code="$(driver close "$hwnd" 60000 | tr -d '\r')" || fail "close"
[[ "$code" == 42 ]] || fail "exit code after close '$code', expected 42"

# A program that has already ended still gives its exit code by process id.
pid="$(start_program "$dir" "$window_exe")" || fail "second start failed"
if read -r hwnd _ < <(driver wait-window tavrinDriverTestWindow 60000 "$pid" | tr -d '\r'); then
    driver post-close "$hwnd" || fail "post-close"
    window_gone "$hwnd" || fail "the second window stayed"
    code="$(driver wait-exit "$pid" 60000 | tr -d '\r')" || fail "wait-exit after the end"
    [[ "$code" == 42 ]] || fail "exit code read after the end '$code', expected 42"
else
    fail "no second test window"
fi
finish
