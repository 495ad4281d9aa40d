#!/usr/bin/env bash
# The game window's menu bar, driven by the keyboard (F10, arrows, Enter):
# Help > About opens the About dialog, Escape closes it;
# File > Config refuses a MIDI volume of 150 and stays open, Cancel leaves
# config.json as it was, OK with Fullscreen ticked covers the screen and
# saves it; a failed save after OK is shown and the game goes on; Tools >
# Asset Browser opens the tools window, Tools > QSX Editor the script editor;
# File > Exit ends
# with code 0 and saves the window position. After leaving full screen the
# bar is whole again.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"

app_with_game_data "$dir"
config="$dir/app/config.json"

start_game() {
    printf '%s' "$1" >"$config"
    start_window game "$dir/data" tavrinClass '!'
}

start_game '{"width": 640, "x": 40, "y": 50, "display": 1, "midiVolume": 70}' || finish

# The bar counts in the outer size: the picture keeps 640 x 320.
[[ "${width}x${height}" == 640x320 ]] || fail "client area $width x $height with the menu bar, expected 640x320"
# Help > About by keyboard: F10 opens the bar, two steps right to Help, Down
# opens it on About, Enter chooses it.
check_about() {
    driver input-keys "$hwnd" F10 RIGHT RIGHT DOWN RETURN >/dev/null
    if about="$(driver wait-dialog "About tavrin" 60000 "$pid")"; then
        text="$(driver dialog-text "$about")"
        [[ "$text" == *"tavrin.exe - v$TAVRIN_VERSION"* ]] || fail "$1: About text: $text"
        driver input-keys "$about" ESCAPE >/dev/null
        window_gone "$about" || fail "$1: Escape left the About dialog open"
    else
        fail "$1: Help > About did not open the About dialog"
    fi
}
check_about "at start"

# Tools > Asset Browser by keyboard opens the tools window (the tools
# window's own test goes further), Tools > QSX Editor the script editor.
driver input-keys "$hwnd" F10 RIGHT DOWN RETURN >/dev/null
if read -r tools _ _ < <(driver wait-window tavrinToolsClass 60000 "$pid"); then
    [[ "$(driver title "$tools")" == Tools ]] || fail "Asset Browser: the window is not titled Tools"
    driver post-close "$tools" >/dev/null
    window_gone "$tools" || fail "Asset Browser: the tools window did not close"
else
    fail "Asset Browser: no tools window"
fi
driver input-keys "$hwnd" F10 RIGHT DOWN DOWN RETURN >/dev/null
if read -r editor _ _ < <(driver wait-window tavrinQsxEditor 60000 "$pid"); then
    driver post-close "$editor" >/dev/null
    window_gone "$editor" || fail "QSX Editor: the editor did not close"
else
    fail "QSX Editor: no editor window"
fi

# File > Config (Load, Save, Config: third item): a MIDI volume of 150 is
# refused and the dialog stays.
saved_before="$(cat "$config")"
driver input-keys "$hwnd" F10 DOWN DOWN DOWN RETURN >/dev/null
if dialog="$(driver wait-dialog "tavrin Config" 60000 "$pid")"; then
    [[ "$(driver control-text "$dialog" 1101)" == 70 ]] || fail "MIDI volume shown $(driver control-text "$dialog" 1101)"
    [[ "$(driver control-text "$dialog" 1107)" == Vulkan ]] || fail "renderer shown $(driver control-text "$dialog" 1107)"
    driver control-set-text "$dialog" 1101 150 >/dev/null
    driver control-click "$dialog" 1 >/dev/null
    text="$(answer_box "Invalid setting")" || fail "no warning for a MIDI volume of 150"
    [[ "$text" == "MIDI volume must be between 0 and 100." ]] || fail "warning text: $text"
    driver title "$dialog" >/dev/null 2>&1 || fail "the Config dialog closed after the refused value"
    driver control-click "$dialog" 2 >/dev/null
    window_gone "$dialog" || fail "Cancel left the Config dialog open"
    [[ "$(cat "$config")" == "$saved_before" ]] || fail "Cancel changed config.json"
else
    fail "File > Config did not open the dialog"
fi

# OK with Fullscreen ticked covers the screen and saves the choice.
driver command "$hwnd" 6 >/dev/null
if dialog="$(driver wait-dialog "tavrin Config" 60000 "$pid")"; then
    driver control-check "$dialog" 1108 1 >/dev/null
    driver control-set-text "$dialog" 1104 40 >/dev/null
    driver control-click "$dialog" 1 >/dev/null
    window_gone "$dialog" || fail "OK left the Config dialog open"
    [[ "$(config_value fullscreen)" == true ]] || fail "fullscreen saved as $(config_value fullscreen)"
    [[ "$(config_value pcmVolume)" == 40 ]] || fail "pcmVolume saved as $(config_value pcmVolume)"
    screen="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}' | tr x ' ')" || screen=""
    # The X server may report the new size a moment after the switch.
    covers_screen() {
        read -r cw ch < <(driver client-size "$hwnd")
        [[ "$cw $ch" == "$screen" ]]
    }
    # Without the screen's size there is nothing to compare the window with.
    if [[ ! "$screen" =~ ^[0-9]+\ [0-9]+$ ]]; then
        fail "no screen size from xdpyinfo (read \"$screen\")"
    else
        wait_until 30 covers_screen || fail "client area $cw x $ch in full screen, screen $screen"
    fi
else
    fail "File > Config did not open the second time"
fi

# Leaving full screen through Config again brings the whole bar back.
driver command "$hwnd" 6 >/dev/null
if dialog="$(driver wait-dialog "tavrin Config" 60000 "$pid")"; then
    driver control-check "$dialog" 1108 0 >/dev/null
    driver control-click "$dialog" 1 >/dev/null
    window_gone "$dialog" || fail "OK left the Config dialog open"
    [[ "$(config_value fullscreen)" == false ]] || fail "fullscreen saved as $(config_value fullscreen) after leaving"
    read -r cw ch < <(driver client-size "$hwnd")
    (( cw * 1 == ch * 2 )) || fail "client area $cw x $ch after leaving full screen is not 2:1"
    check_about "after leaving full screen"
else
    fail "File > Config did not open the third time"
fi

# Config OK when config.json cannot be written: the box tells why and the
# game goes on with the settings applied.
mkdir "$dir/app/config.json.tmp"
driver command "$hwnd" 6 >/dev/null
if dialog="$(driver wait-dialog "tavrin Config" 60000 "$pid")"; then
    driver control-set-text "$dialog" 1104 55 >/dev/null
    driver control-click "$dialog" 1 >/dev/null
    text="$(answer_box "Cannot save settings")" || fail "no box for a failed save after Config OK"
    [[ "$text" == "Failed to save temporary configuration file: "* ]] || fail "failed save box: $text"
    driver title "$hwnd" >/dev/null 2>&1 || fail "the game ended after a failed save"
else
    fail "File > Config did not open for the failed save"
fi
rmdir "$dir/app/config.json.tmp"

# File > Exit (the last item: Up from the first): exit code 0, the window
# position saved.
driver input-keys "$hwnd" F10 DOWN UP RETURN >/dev/null
code="$(driver wait-exit "$pid" 30000)" || fail "the game did not end after File > Exit"
[[ "$code" == 0 ]] || fail "exit code $code after File > Exit"
[[ "$(config_value x)" == 40 && "$(config_value y)" == 50 ]] || fail "window position saved as $(config_value x),$(config_value y), expected 40,50"
[[ "$(config_value pcmVolume)" == 55 ]] || fail "the setting applied during the failed save was not kept ($(config_value pcmVolume))"
finish
