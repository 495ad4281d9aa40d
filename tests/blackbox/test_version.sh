#!/usr/bin/env bash
# One version everywhere: the version resource as the system reads it (the
# updater compares a download's FileVersion with the release's tag), the game
# window's title and the About text carry the version the build was
# configured with (TAVRIN_VERSION). To check a release the same way, point
# TAVRIN_EXE and TAVRIN_VERSION at it and TAVRIN_GAME_FIXTURES at a test
# build's game-fixtures/tavrin_game_fixtures.exe.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}" "${TAVRIN_VERSION:?}"
dir="$(test_dir)"
version="$TAVRIN_VERSION"

# The fixed numbers hold 16 bits each: a larger number is stored as 65535.
fixed="$(python3 -c 'import sys; print(".".join(str(min(int(n), 65535)) for n in sys.argv[1].split(".")))' "$version")"
if driver file-version "$(winpath "$TAVRIN_EXE")" >"$dir/version.txt"; then
    expect_text "$dir/version.txt" "fixed $fixed\nFileVersion $version\nProductVersion $version\n" "version resource"
else
    fail "the version resource cannot be read"
fi

app_with_game_data "$dir"
printf '{"width": 640}' >"$dir/app/config.json"
start_window game "$dir/data" tavrinClass '!' || finish
title="$(window_title "$hwnd")" || title="(no answer)"
[[ "$title" == "tavrin $version" ]] || fail "game window title \"$title\", expected \"tavrin $version\""

driver command "$hwnd" 7 >/dev/null
if about="$(driver wait-dialog "About tavrin" 10000 "$pid")"; then
    driver dialog-text "$about" >"$dir/about.txt"
    grep -qxF "tavrin.exe - v$version" "$dir/about.txt" || fail "About text: $(cat "$dir/about.txt")"
    driver control-click "$about" 1 >/dev/null
    window_gone "$about" || fail "OK left the About dialog open"
else
    fail "no About dialog"
fi
code="$(driver close "$hwnd" 30000)" || fail "closing the game failed"
[[ "$code" == 0 ]] || fail "exit code $code after closing the game"
finish
