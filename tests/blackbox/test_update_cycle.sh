#!/usr/bin/env bash
# The whole update cycle in the game, with the release service answering in
# a private network: "tavrin.exe !", Help > Check for Updates (command 9)
# shows the newer release, Download and Restart closes the game, the helper
# swaps the executable, the new version starts and acknowledges, and the
# stage folder goes once the helper has exited. Then the two rollbacks: a
# new version that exits at once and one that never acknowledges (ended
# after 90 s with exit code 1460) are replaced by the previous bytes, which
# restart, and the "tavrin update was not installed" box says why.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/update_lib.sh"
update_test_start "$@"
next_tag="v1.0.20261121.0"
restored_text="The new version exited or did not finish starting.

The previous version has been restored and restarted."

# Opens the dialog, checks the offer and presses Download and Restart; the
# game must then close by itself with exit code 0.
download_and_restart() {
    local what="$1" text code
    start_game || { fail "$what: the game did not start"; return 1; }
    open_update_dialog || { fail "$what: no update dialog"; return 1; }
    text="$(status_line "Version ")" || { fail "$what: no offer ($(driver control-text "$dialog" 1200))"; return 1; }
    [[ "$text" == "Version $next_tag is available. Download and restart to install it." ]] ||
        fail "$what: status line [$text]"
    [[ "$(driver control-text "$dialog" 1203)" == "Download and Restart" ]] || fail "$what: action button text"
    [[ "$(driver control-enabled "$dialog" 1203)" == 1 ]] || fail "$what: Download and Restart disabled"
    driver control-click "$dialog" 1203 >/dev/null || { fail "$what: cannot press Download and Restart"; return 1; }
    code="$(driver wait-exit "$pid" 120000)" || { fail "$what: the game did not close"; return 1; }
    [[ "$code" == 0 ]] || fail "$what: the game ended with $code"
}

# The restarted program's window; sets new_hwnd.
restarted_window() {
    read -r new_hwnd _ < <(driver wait-window tavrinClass 120000)
    [[ -n "$new_hwnd" ]]
}

# --- installed ------------------------------------------------------------
serve_release "$next_tag" "$TAVRIN_NEXT_EXE"
if download_and_restart "installed"; then
    restarted_window || fail "installed: the new version did not start"
    same_file "$app/tavrin.exe" "$TAVRIN_NEXT_EXE" || fail "installed: tavrin.exe is not the new version"
    wait_no_stage 60 || fail "installed: stage folder left: $(stage_folders)"
    [[ -z "$(driver wait-dialog "tavrin update was not installed" 1000 2>/dev/null)" ]] ||
        fail "installed: a rollback box appeared"
    [[ -n "${new_hwnd:-}" ]] && { code="$(driver close "$new_hwnd" 30000)"; [[ "$code" == 0 ]] || fail "installed: new version ended with $code"; }
    requests="$(cut -d' ' -f1,2 "$dir/net/server/requests.log")"
    [[ "$requests" == "api.github.com /repos/dorquell/tavrin/releases?per_page=100&page=1
github.com /dorquell/tavrin/releases/download/$next_tag/tavrin.exe
release-assets.githubusercontent.com /asset/tavrin.exe" ]] || fail "installed: requests were: $requests"
fi

# --- rolled back: a new version that exits at once, one that stays silent ---
for stub in exit silent; do
    what="rollback ($stub)"
    cp "$TAVRIN_EXE" "$app/tavrin.exe"
    rm -f "$data/update-stub.pid"
    [[ $stub == exit ]] && asset="$TAVRIN_UPDATE_STUB_EXIT" || asset="$TAVRIN_UPDATE_STUB_SILENT"
    serve_release "$next_tag" "$asset"
    download_and_restart "$what" || continue
    if [[ $stub == silent ]]; then
        wait_until 120 test -s "$data/update-stub.pid" || true
        stub_pid="$(tr -d '\r\n' <"$data/update-stub.pid" 2>/dev/null)"
        code="$(driver wait-exit "$stub_pid" 150000)" || fail "$what: the silent version was not ended"
        [[ "$code" == 1460 ]] || fail "$what: the silent version ended with $code, expected 1460"
    fi
    box="$(driver wait-dialog "tavrin update was not installed" 150000)" || { fail "$what: no rollback box"; continue; }
    [[ "$(driver dialog-text "$box")" == "$restored_text" ]] || fail "$what: box says [$(driver dialog-text "$box")]"
    same_file "$app/tavrin.exe" "$TAVRIN_EXE" || fail "$what: the previous bytes were not restored"
    restarted_window || fail "$what: the previous version did not restart"
    driver control-click "$box" 1 >/dev/null || driver close "$box" >/dev/null || true
    wait_no_stage 60 || fail "$what: stage folder left: $(stage_folders)"
    [[ -n "${new_hwnd:-}" ]] && { code="$(driver close "$new_hwnd" 30000)"; [[ "$code" == 0 ]] || fail "$what: restarted game ended with $code"; }
done
finish
