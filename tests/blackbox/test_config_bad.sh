#!/usr/bin/env bash
# A config.json that does not load as a settings object (a trailing comma) is
# kept byte for byte as config.json.bad beside it, so that the defaults the
# next save writes over it lose nothing: a plain start says so in a box over
# the launcher, and the copy survives PLAY and the game's own save at exit;
# "tavrin.exe !" says so on standard error (a file here) and replaces an older
# copy.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"

app_with_game_data "$dir"
config="$dir/app/config.json"
bad_text='{"width": 800, "midiVolume": 55,}'
app="$(winpath "$dir/app")"
warning="Cannot read configuration file $app\\config.json: not valid JSON at line 1, column 33; using the default settings, and a copy of the file is kept as $app\\config.json.bad"

expect_copy() {  # WHAT
    cmp -s "$config.bad" <(printf '%s' "$bad_text") ||
        fail "$1: config.json.bad holds \"$(head -c 200 "$config.bad" 2>/dev/null)\""
}

# Closes the game window GAME and expects exit code 0.
close_game() {  # WHAT GAME
    local code
    code="$(driver close "$2" 30000)" || { fail "$1: closing the game failed"; return; }
    [[ "$code" == 0 ]] || fail "$1: exit code $code after the game closed"
}

# (a) A plain start: the box over the launcher, then PLAY.
printf '%s' "$bad_text" >"$config"
rm -f "$config.bad" "$dir/data/stderr.txt"
if start_window "plain start" "$dir/data" tavrinLauncherClass; then
    launcher="$hwnd"
    if text="$(answer_box "Cannot read settings" 60000)"; then
        [[ "$text" == "$warning" ]] || fail "launcher box text: $text"
    else
        fail "no box over the launcher for an unreadable config.json"
    fi
    expect_copy "before PLAY"
    [[ "$(cat "$config")" == "$bad_text" ]] || fail "showing the launcher changed config.json"
    grep -qF "WARNING: $warning" "$dir/data/stderr.txt" ||
        fail "plain start, standard error: $(head -c 400 "$dir/data/stderr.txt")"
    # The box is gone and PLAY has the focus: Enter plays.
    driver input-keys "$launcher" RETURN >/dev/null
    if read -r game _ _ < <(driver wait-window tavrinClass 60000 "$pid"); then
        # PLAY saved the defaults the launcher showed.
        [[ "$(config_value midiVolume)" == 100 ]] || fail "midiVolume saved by PLAY: $(config_value midiVolume)"
        expect_copy "after PLAY"
        close_game "plain start" "$game"
        expect_copy "after the game's exit"
        [[ "$(config_value width)" == 640 ]] || fail "width saved at exit: $(config_value width)"
    else
        fail "PLAY did not start the game after the box"
        driver kill "$pid" >/dev/null || true
    fi
fi

# (b) "tavrin.exe !": the warning on standard error; an older copy is replaced.
printf '%s' "$bad_text" >"$config"
printf '%s' 'an older copy, longer than the new one' >"$config.bad"
rm -f "$dir/data/stderr.txt"
if start_window '"!" start' "$dir/data" tavrinClass '!'; then
    grep -qF "WARNING: $warning" "$dir/data/stderr.txt" ||
        fail "\"!\" start, standard error: $(head -c 400 "$dir/data/stderr.txt")"
    expect_copy "\"!\" start"
    close_game '"!" start' "$hwnd"
    expect_copy "after the \"!\" game's exit"
    [[ "$(config_value midiVolume)" == 100 ]] || fail "midiVolume saved at exit: $(config_value midiVolume)"
fi
finish
