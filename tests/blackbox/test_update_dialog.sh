#!/usr/bin/env bash
# The Check-for-Updates dialog against the scripted release service: up to
# date for an equal or older release, an asset fault's text, Retry after a
# failed check, Retry after a failed download (no new check), cancel during
# a download (no stage folder left), View on GitHub and the project page
# (Help > GitHub, command 8) through the browser launcher. The installed
# executable stays untouched throughout.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/update_lib.sh"
update_test_start "$@"
up_to_date="You're up to date. Installed: 1.0.20261120.6"
error_title="tavrin update error"

start_game || { fail "the game did not start"; finish; }

requests_since() { tail -n +"$(($1 + 1))" "$dir/net/server/requests.log" 2>/dev/null | cut -d' ' -f1,2; }
request_count() { wc -l <"$dir/net/server/requests.log" 2>/dev/null || echo 0; }

# Checks that the dialog's button ID is WANT (enabled or disabled); a failure
# names what was read instead.
expect_button() {
    local id="$1" want="$2" what="$3" got
    case "$(driver control-enabled "$dialog" "$id")" in
        1) got=enabled ;;
        0) got=disabled ;;
        *) got="unreadable: $(grep -v '^driver [^ ]*: exit' "$dir/driver.err" 2>/dev/null | tail -n 1)" ;;
    esac
    [[ "$got" == "$want" ]] || fail "$what: $got, expected $want"
}

# Closes the dialog with Close and checks it is gone.
close_dialog() {
    driver control-click "$dialog" 2 >/dev/null || fail "$1: Close not clickable"
    window_gone "$dialog" || fail "$1: the dialog stayed open"
}

# Presses OK on the error box of the dialog, once it is gone prints its text.
answer_error_box() { answer_box "$error_title" 60000; }

# --- up to date, for an equal and an older release; View on GitHub ---------
for tag in v1.0.20261120.6 1.0.20261001.0; do
    what="release $tag"
    serve_release "$tag" "$TAVRIN_NEXT_EXE"
    open_update_dialog || { fail "$what: no dialog"; continue; }
    text="$(status_line "You're")" || fail "$what: status [$(driver control-text "$dialog" 1200)]"
    [[ "$text" == "$up_to_date" ]] || fail "$what: status [$text]"
    expect_button 1203 disabled "$what: Download and Restart"
    expect_button 1204 enabled "$what: View on GitHub"
    [[ "$(driver control-text "$dialog" 2)" == Close ]] || fail "$what: button 2 is not Close"
    if [[ $tag == v1.0.20261120.6 ]]; then
        rm -f "$dir/browser.txt"
        driver control-click "$dialog" 1204 >/dev/null || fail "$what: View on GitHub not clickable"
        wait_until 60 test -s "$dir/browser.txt" || true
        [[ "$(cat "$dir/browser.txt" 2>/dev/null)" == "https://github.com/dorquell/tavrin/releases/tag/$tag" ]] ||
            fail "$what: the browser got [$(cat "$dir/browser.txt" 2>/dev/null)]"
    fi
    close_dialog "$what"
done

# --- the project page -------------------------------------------------------
rm -f "$dir/browser.txt"
driver command "$hwnd" 8 >/dev/null || fail "project page: command 8 not posted"
wait_until 60 test -s "$dir/browser.txt" || true
[[ "$(cat "$dir/browser.txt" 2>/dev/null)" == "https://github.com/dorquell/tavrin" ]] ||
    fail "project page: the browser got [$(cat "$dir/browser.txt" 2>/dev/null)]"

# --- a newer release with an asset fault ------------------------------------
serve_release v1.0.20261121.0 "$TAVRIN_NEXT_EXE" size=12
if open_update_dialog; then
    text="$(status_line "The executable")" || fail "asset fault: status [$(driver control-text "$dialog" 1200)]"
    [[ "$text" == "The executable asset size is invalid." ]] || fail "asset fault: status [$text]"
    expect_button 1203 disabled "asset fault: Download and Restart"
    close_dialog "asset fault"
else
    fail "asset fault: no dialog"
fi

# --- Retry after a failed check ---------------------------------------------
serve_status 500
if open_update_dialog; then
    [[ "$(answer_error_box)" == "GitHub returned HTTP 500." ]] || fail "failed check: error box"
    [[ "$(driver control-text "$dialog" 1200)" == "GitHub returned HTTP 500." ]] || fail "failed check: status line"
    [[ "$(driver control-text "$dialog" 1203)" == Retry ]] || fail "failed check: no Retry"
    expect_button 1204 disabled "failed check: View on GitHub without a release"
    serve_release v1.0.20261121.0 "$TAVRIN_NEXT_EXE"
    driver control-click "$dialog" 1203 >/dev/null || fail "failed check: Retry not clickable"
    status_line "Version v1.0.20261121.0 is available." >/dev/null || fail "failed check: Retry did not check again"
    close_dialog "failed check"
else
    fail "failed check: no dialog"
fi

# --- Retry after a failed download: the download again, without a check ------
serve_release v1.0.20261121.0 "$TAVRIN_NEXT_EXE" digest="sha256:$(printf '0%.0s' {1..64})"
if open_update_dialog; then
    status_line "Version " >/dev/null || fail "failed download: no offer"
    driver control-click "$dialog" 1203 >/dev/null || fail "failed download: Download and Restart not clickable"
    [[ "$(answer_error_box)" == "SHA-256 mismatch. The downloaded executable will not be installed." ]] ||
        fail "failed download: error box"
    [[ -z "$(stage_folders)" ]] || fail "failed download: stage folder left: $(stage_folders)"
    [[ "$(driver control-text "$dialog" 1203)" == Retry ]] || fail "failed download: no Retry"
    expect_button 1204 enabled "failed download: View on GitHub"
    before="$(request_count)"
    driver control-click "$dialog" 1203 >/dev/null || fail "failed download: Retry not clickable"
    answer_error_box >/dev/null || fail "failed download: no error box after Retry"
    [[ "$(requests_since "$before" | head -n 1)" == "github.com /dorquell/tavrin/releases/download/v1.0.20261121.0/tavrin.exe" ]] ||
        fail "failed download: Retry asked [$(requests_since "$before" | head -n 1)]"
    close_dialog "failed download"
else
    fail "failed download: no dialog"
fi

# --- cancel during a download ------------------------------------------------
serve_release v1.0.20261121.0 "$TAVRIN_NEXT_EXE" delay=0.3
if open_update_dialog; then
    status_line "Version " >/dev/null || fail "cancel: no offer"
    driver control-click "$dialog" 1203 >/dev/null || fail "cancel: Download and Restart not clickable"
    status_line "Downloading and validating tavrin.exe..." 10000 >/dev/null || fail "cancel: not downloading"
    [[ "$(driver control-text "$dialog" 2)" == Cancel ]] || fail "cancel: button 2 is not Cancel"
    has_stage() { [[ -n "$(stage_folders)" ]]; }
    # The download goes into a stage folder made before it starts: without
    # one, the check after Cancel would find nothing to remove.
    wait_until 60 has_stage || fail "cancel: no stage folder appeared during the download"
    driver control-click "$dialog" 2 >/dev/null || fail "cancel: Cancel not clickable"
    window_gone "$dialog" || fail "cancel: the dialog stayed open"
    wait_no_stage 60 || fail "cancel: stage folder left: $(stage_folders)"
else
    fail "cancel: no dialog"
fi

same_file "$app/tavrin.exe" "$TAVRIN_EXE" || fail "the installed executable changed"
code="$(driver close "$hwnd" 30000)" || fail "the game did not close"
[[ "${code:-}" == 0 ]] || fail "the game ended with ${code:-nothing}"
finish
