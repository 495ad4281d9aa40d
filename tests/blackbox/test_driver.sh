#!/usr/bin/env bash
# The black-box driver itself, on a small window of known contents: start,
# wait for the window, capture its pixels, send keys, text and a click, close.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
window_exe="$(dirname "$TAVRIN_DRIVER")/tavrin_test_window.exe"
driver() { wine "$TAVRIN_DRIVER" "$@" </dev/null 2>>"$dir/driver.err"; }

driver --help >"$dir/help.txt" || fail "driver --help failed"
grep -q "wait-window CLASS" "$dir/help.txt" || fail "driver --help does not list its commands"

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

driver key tavrinDriverTestWindow a F1 || fail "key"
driver text "$hwnd" "xy" || fail "text"
driver click "$hwnd" 10 20 || fail "click"
expected="keys=65,112, chars=axy clicks=10,20;"
title=""
for _ in $(seq 50); do
    title="$(driver title "$hwnd" | tr -d '\r')"
    [[ "$title" == "$expected" ]] && break
    sleep 0.2
done
[[ "$title" == "$expected" ]] || fail "title '$title', expected '$expected'"

code="$(driver close "$hwnd" 20000 | tr -d '\r')" || fail "close"
[[ "$code" == 42 ]] || fail "exit code after close '$code', expected 42"
finish
