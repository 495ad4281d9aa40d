#!/usr/bin/env bash
# A fatal error where the player would never read the line on standard error:
# started as Explorer starts it (a console of its own, which closes with the
# process), PLAY in a folder without game data shows the "Fatal Error" box
# with the reason, and the process ends with exit code 1 after OK; the "!"
# start shows the box as ever. Started with standard error in a file, or as a
# command-line tool, the error stays a line and no box waits for a click.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"
app_copy "$dir"
empty="$dir/empty"
mkdir -p "$empty"
reason="Failed to open RL file: "

# Starts the copy in the empty folder through the driver's run, in the
# background: as Explorer would (console) or with its output in files
# (files). Sets pid once the driver has printed it; the driver then prints
# "exit CODE" into $dir/run.out when the program ends.
start_copy() {  # console|files [ARGS...]
    local how="$1" tries=0
    shift
    rm -f "$dir/app/config.json" "$empty/stdout.txt" "$empty/stderr.txt" "$dir/run.out"
    wine "$TAVRIN_DRIVER" run "$(winpath "$empty")" "$how" 120000 "$(winpath "$dir/app/tavrin.exe")" "$@" \
        >"$dir/run.out" 2>"$dir/run.err" </dev/null &
    runner=$!
    until pid="$(head -n 1 "$dir/run.out" 2>/dev/null | tr -d '\r')" && [[ -n "$pid" ]]; do
        kill -0 "$runner" 2>/dev/null || { fail "start failed: $(cat "$dir/run.err")"; return 1; }
        ((++tries < 300)) || { fail "no process id from the driver"; return 1; }
        sleep 0.1
    done
}

# Waits for the driver's run to end (120 s at most) and sets code to the
# program's exit code; a program still running then is ended and code is
# empty. (Not in a subshell: only this shell can wait for its job.)
wait_for_exit() {
    wait "$runner" || true
    code="$(sed -n 's/^exit \([0-9]*\).*/\1/p' "$dir/run.out")"
    [[ -n "$code" ]] || driver kill "$pid" >/dev/null || true
}

# Presses PLAY on the launcher of $pid.
play() {  # WHAT
    local launcher
    read -r launcher _ _ < <(driver wait-window tavrinLauncherClass 30000 "$pid") ||
        { fail "$1: no launcher"; return 1; }
    driver input-keys "$launcher" RETURN >/dev/null
}

# Expects the box with the reason, presses OK and expects exit code 1.
expect_box() {  # WHAT
    local text
    if text="$(answer_box "Fatal Error" 30000)"; then
        [[ "$text" == "$reason"*INTRO.RL ]] || fail "$1: box text \"$text\""
    else
        fail "$1: no Fatal Error box"
    fi
    wait_for_exit
    [[ "$code" == 1 ]] || fail "$1: exit code \"$code\" after OK"
}

# Expects the process to end with exit code 1 by itself: a box would keep it
# waiting for a click.
expect_no_box() {  # WHAT
    wait_for_exit
    [[ "$code" == 1 ]] || fail "$1: exit code \"$code\" (a box waiting for a click gives none)"
}

what="own console, PLAY"
if start_copy console; then
    play "$what" || driver kill "$pid" >/dev/null || true
    expect_box "$what"
fi

what="own console, !"
start_copy console '!' && expect_box "$what"

what="own console, a failing tool"
start_copy console -r MISSING.RL && expect_no_box "$what"

what="standard error in a file, PLAY"
if start_copy files; then
    play "$what" || driver kill "$pid" >/dev/null || true
    expect_no_box "$what"
    grep -q "^ERROR: $reason.*INTRO.RL" "$empty/stderr.txt" || fail "$what: standard error: $(cat "$empty/stderr.txt")"
fi
finish
