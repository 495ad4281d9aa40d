# Helpers for the updater's black-box tests (sourced after lib.sh): the
# private network with the scripted release service (tests/update_net), the
# game started with "!", the Check-for-Updates dialog opened through the
# main window's command 9 (Help > Check for Updates), and a browser launcher
# that records the addresses it is given.
. "$TAVRIN_SOURCE_DIR/tests/update_net/net_lib.sh"
: "${TAVRIN_DRIVER:?}" "${TAVRIN_NEXT_EXE:?}" "${TAVRIN_UPDATE_STUB_EXIT:?}" "${TAVRIN_UPDATE_STUB_SILENT:?}"

update_dialog_title="tavrin - Check for Updates"

# Before finish removes a passing test's folders: the servers end and the
# overlay over the bench's Wine profile is undone (update_net_stop), so that
# the removal touches only the test's own files.
release_test_folders() { update_net_stop; }

# Enters the private network and starts the server; sets dir, app, data.
update_test_start() {
    update_net_enter "$0" "$@"
    dir="$(test_dir)"
    driver_err="$dir/driver.err"
    update_net_start "$dir/net"
    trap 'update_net_stop' EXIT
    app="$dir/app"
    data="$dir/data"
    app_with_game_data "$dir"
    # Wine's browser launcher runs this script with the address.
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/browser.txt"\n' "$dir" >"$dir/browser.sh"
    chmod +x "$dir/browser.sh"
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$dir/browser.sh" /f >/dev/null 2>&1
}

serve_release() { /usr/bin/python3 "$TAVRIN_SOURCE_DIR/tests/update_net/scenario.py" "$dir/net/server" release "$@"; }
serve_status() { /usr/bin/python3 "$TAVRIN_SOURCE_DIR/tests/update_net/scenario.py" "$dir/net/server" status "$@"; }

# Starts the game; sets pid and hwnd.
start_game() {
    pid="$(start_program "$data" "$app/tavrin.exe" '!')" || return 1
    read -r hwnd _ < <(driver wait-window tavrinClass 60000 "$pid") || return 1
}

# Opens the dialog through the menu command; sets dialog.
open_update_dialog() {
    driver command "$hwnd" 9 >/dev/null || return 1
    dialog="$(driver wait-dialog "$update_dialog_title" 30000 "$pid")" && [[ -n "$dialog" ]]
}

# Waits until the status line begins with TEXT; prints it.
status_line() { driver wait-control-text "$dialog" 1200 "$1" "${2:-120000}"; }

# The stage folders beside the executable.
stage_folders() { find "$app" -maxdepth 1 -name '.tavrin-update-*' | sort; }

# Waits until no stage folder is left (up to SECONDS).
no_stage() { [[ -z "$(stage_folders)" ]]; }
wait_no_stage() { wait_until "${1:-60}" no_stage; }

same_file() { cmp -s "$1" "$2"; }
