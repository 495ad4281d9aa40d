#!/usr/bin/env bash
# Stage folders that earlier updates left beside tavrin.exe (their cleanup
# ended with the process that would have removed them) are swept when the
# program starts: an abandoned one goes; one from which a helper still runs,
# one holding the backup of a replaced executable, one changed a moment ago
# and a folder not named as a stage folder stay whole.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}" "${TAVRIN_UPDATE_STUB_SILENT:?}"
dir="$(test_dir)"
driver_err="$dir/driver-err.txt"

app_with_game_data "$dir"
app="$dir/app"

# A folder beside tavrin.exe holding FILEs.
folder() {
    local name="$1"
    shift
    mkdir -p "$app/$name"
    for file in "$@"; do printf 'x' >"$app/$name/$file"; done
}
# Last written a day ago, the folder and what is in it.
age() {
    find "$app/$1" -mindepth 1 -maxdepth 1 -exec touch -d '1 day ago' {} +
    touch -d '1 day ago' "$app/$1"
}

folder .tavrin-update-0a download.exe helper.exe failed.exe
folder .tavrin-update-0b download.exe
cp "$TAVRIN_UPDATE_STUB_SILENT" "$app/.tavrin-update-0b/helper.exe"
folder .tavrin-update-0c helper.exe previous.exe failed.exe
folder .tavrin-update-0d download.exe
folder tavrin-update-0e download.exe helper.exe

# A helper runs from 0b (working elsewhere: it writes its process id there).
mkdir -p "$dir/helper-run"
helper_pid="$(start_program "$dir/helper-run" "$app/.tavrin-update-0b/helper.exe")" ||
    fail "the running helper's stand-in did not start"
tries=0
until [[ -s "$dir/helper-run/update-stub.pid" ]] || ((++tries > 150)); do sleep 0.2; done
[[ -s "$dir/helper-run/update-stub.pid" ]] || fail "the running helper's stand-in wrote no process id"
for name in .tavrin-update-0a .tavrin-update-0b .tavrin-update-0c tavrin-update-0e; do age "$name"; done

start_window launcher "$dir/data" tavrinLauncherClass || { driver kill "$helper_pid" >/dev/null; finish; }
driver input-keys "$hwnd" ESCAPE >/dev/null
code="$(driver wait-exit "$pid" 30000)" || fail "Escape did not end the launcher"
[[ "$code" == 0 ]] || fail "the launcher ended with $code"

# The sweep ran before the launcher's message loop: all of it is done.
[[ ! -e "$app/.tavrin-update-0a" ]] || fail "an abandoned stage folder stayed: $(ls -A "$app/.tavrin-update-0a")"
for file in helper.exe download.exe; do
    [[ -f "$app/.tavrin-update-0b/$file" ]] || fail "the running helper's folder lost $file"
done
for file in helper.exe previous.exe failed.exe; do
    [[ -f "$app/.tavrin-update-0c/$file" ]] || fail "the folder with the backup lost $file"
done
[[ -f "$app/.tavrin-update-0d/download.exe" ]] || fail "a stage folder changed a moment ago lost its download"
for file in download.exe helper.exe; do
    [[ -f "$app/tavrin-update-0e/$file" ]] || fail "a folder that is no stage folder lost $file"
done

driver kill "$helper_pid" >/dev/null || true
finish
