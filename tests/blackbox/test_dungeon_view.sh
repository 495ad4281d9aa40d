#!/usr/bin/env bash
# The dungeon view of a forged game, entered the way the game enters it: the
# child script grate.qsx sets variable 0xF8 to 0x31 and plays MC mg_thru, and
# after that video the game fades into the maze. Captures of the window (from
# the X screen, 640 x 320) are checked against the walls the ray caster
# projects from a pose (tavrin_raycast_check): first the start cell (29.5,
# 107.5) facing north; then, with D held until the view stops changing, the
# strafe east into the wall at x = 31, which stops 0.3 short of it (x in
# (30.55, 30.7], read once D is up again); then a relative mouse move of 120
# counts, which turns the view clockwise by 120 x 0.0025 radians; Alt+Enter
# to full screen and back draws the view at each size from that pose. The
# same child script with variable 0xF8 at 0x30 plays the video and stays on
# its last frame. The Vulkan validation layer is on for every run and stays
# silent; closing ends the program with exit code 0.
. "$(dirname "$0")/game_lib.sh"
checker="$(dirname "$TAVRIN_EXE")/game-fixtures/tavrin_raycast_check.exe"

# No darkening toward the corners: the ceiling's tint, which tells it from
# the walls, stays visible up to the picture's edges. One sample per pixel
# (the configuration's default is 4): the checker projects the pixel centres.
falloff=0
start_x=29.5
start_y=107.5
north=4.712389
game_config="$(printf '{"width": 640, "raycastFalloffMul": %s, "raycastSupersample": 1}' "$falloff")"

# Captures the window into FILE and checks it against POSES; prints the
# checker's lines.
check_capture() {
    local file="$1"
    shift
    driver capture "$hwnd" "$(winpath "$file")" screen >/dev/null || return 1
    # A few hundred poses a run: a Windows command line holds 32,767 characters.
    local poses=("$@") i
    for ((i = 0; i < ${#poses[@]}; i += 400)); do
        wine "$checker" "$(winpath "$file")" "$falloff" "${poses[@]:i:400}" </dev/null | tr -d '\r'
    done
}

# Captures until one of POSES fits (at most SECONDS); prints the fitting
# lines of the last capture, which stays in FILE. Fails with the checker's
# last lines when none fits in time.
wait_for_pose() {
    local seconds="$1" file="$2"
    shift 2
    local deadline=$((SECONDS + seconds)) lines=""
    while ((SECONDS < deadline)); do
        lines="$(check_capture "$file" "$@")" || lines="capture failed"
        if grep -q ' fits ' <<<"$lines"; then
            grep ' fits ' <<<"$lines"
            return 0
        fi
        sleep 0.2
    done
    echo "$lines" | head -3 >&2
    return 1
}

# Captures until none of POSES fits (at most SECONDS): something is drawn
# over the view.
wait_for_no_pose() {
    local seconds="$1" file="$2"
    shift 2
    local deadline=$((SECONDS + seconds)) lines=""
    while ((SECONDS < deadline)); do
        lines="$(check_capture "$file" "$@")" && ! grep -q ' fits ' <<<"$lines" && return 0
        sleep 0.2
    done
    return 1
}

# The poses X,Y,ANGLE for every x from FROM to TO in steps of STEP.
poses_along_x() {
    local from="$1" to="$2" step="$3" y="$4" angle="$5"
    python3 -c "
import sys
f, t, s = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
n = int(round((t - f) / s))
print(' '.join(f'{f + i * s:.4f},{sys.argv[4]},{sys.argv[5]}' for i in range(n + 1)))
" "$from" "$to" "$step" "$y" "$angle"
}

# The poses X,Y around POSES: x from 0.0015 below the least to 0.0015 above
# the greatest in steps of 0.00025, the angle from 0.0012 below the least
# to 0.0012 above the greatest in steps of 0.00004. A picture at full screen
# (1280 x 1024) pins the pose far closer than one at 640 x 320: its angle to
# a band about 0.00015 wide, its position (through the floor's fine grain
# near the bottom rows) to about 0.0005, and the pose that fits at 640 x 320
# in steps of 0.001 and 0.0001 can be a step off it.
finer_poses() {
    python3 -c "
import sys
poses = [p.split(',') for p in sys.argv[1:]]
xs = [float(p[0]) for p in poses]
angles = [float(p[2]) for p in poses]
y = poses[0][1]
x0, a0 = min(xs) - 0.0015, min(angles) - 0.0012
nx = int(round((max(xs) + 0.0015 - x0) / 0.00025))
na = int(round((max(angles) + 0.0012 - a0) / 0.00004))
print(' '.join(f'{x0 + i * 0.00025:.5f},{y},{a0 + j * 0.00004:.6f}' for i in range(nx + 1) for j in range(na + 1)))
" "$@"
}

# M shows the map over the view and M hides it again: waits until the map
# covers the view, then until one of the strafed poses fits a frame drawn
# after it; the fitting lines go to $round_seen (the capture stays in
# strafed.bmp).
map_round() {
    round_seen=""
    driver input-keys "$hwnd" M >/dev/null || fail "strafe: M failed"
    # shellcheck disable=SC2086
    wait_for_no_pose 60 "$dir/map.bmp" $strafed || {
        fail "strafe: M did not show the map"
        return 1
    }
    driver input-keys "$hwnd" M >/dev/null || fail "strafe: M failed"
    # shellcheck disable=SC2086
    round_seen="$(wait_for_pose 60 "$dir/strafed.bmp" $strafed)"
}

fits() { grep -q "^$1 fits " <<<"$2"; }

# The window's title, for a failure's message: the processor renderer, which
# draws the floor a few levels apart from the raycast program, sets a title
# of its own ("... Edges: ...").
title_note() { echo "(title: $(driver title "$hwnd" 2>/dev/null | tr -d '\r'))"; }

if start_game grate; then
    start_pose="$start_x,$start_y,$north"
    # The picture from the start cell, once the fade into the maze is over.
    if seen="$(wait_for_pose 90 "$dir/start.bmp" "$start_pose")"; then
        # The check tells a strafe apart: the same picture does not fit a
        # pose a cell to the east.
        other="$(wine "$checker" "$(winpath "$dir/start.bmp")" "$falloff" "30.6,$start_y,$north" </dev/null | tr -d '\r')"
        fits "30.6,$start_y,$north" "$other" && fail "start: the picture also fits x 30.6: $other"
    else
        fail "start: the dungeon view from the start pose did not show $(title_note)"
    fi

    # Holding D strafes east into the wall at x = 31. The player moves once
    # per pass of the program's loop, by the time since the last one (at
    # most 0.1 s of it), so how far a held key takes him depends on how fast
    # frames come: D stays down until the view has reached the wall and
    # then holds still over two rounds of the map shown and hidden (M), each
    # of which the program takes in a pass of its loop with D still down and
    # shows in a frame drawn after it.
    strafed="$(poses_along_x 30.551 30.700 0.001 "$start_y" "$north")"
    driver press "$hwnd" D >/dev/null || fail "strafe: pressing D failed"
    settled=""
    # shellcheck disable=SC2086
    if seen="$(wait_for_pose 60 "$dir/strafed.bmp" $strafed)"; then
        for _ in $(seq 20); do
            before="$(awk '{print $1}' <<<"$seen")"
            map_round || break
            seen="$round_seen"
            if [[ "$(awk '{print $1}' <<<"$seen")" == "$before" ]]; then
                settled="$seen"
                break
            fi
        done
    fi
    driver release "$hwnd" D >/dev/null || fail "strafe: releasing D failed"
    # Against the wall a pass moves the player only when its whole step fits
    # in the gap that is left, so the passes with D still down can close that
    # gap a little more (a short pass, a short step): the pose is read from a
    # frame drawn after the release, one more round of the map.
    if [[ -n "$settled" ]]; then
        map_round
        settled="$round_seen"
    fi
    if [[ -n "$settled" ]]; then
        # The positions that fit (a step of 0.001 apart: one to three of them).
        fitting_x="$(awk -F, '{print $1}' <<<"$settled")"
        still="$(wine "$checker" "$(winpath "$dir/strafed.bmp")" "$falloff" "$start_pose" </dev/null | tr -d '\r')"
        fits "$start_pose" "$still" && fail "strafe: the picture still fits the start pose"
    else
        fail "strafe: no pose with x in (30.55, 30.7] at y $start_y fits the picture, or it did not hold still there, or not after D was released $(title_note)"
        fitting_x=30.625
    fi

    # 120 counts to the right turn the view clockwise by 0.3 radians. The
    # picture pins the angle down to a few ten-thousandths; one count is
    # 0.0025.
    driver mouse-move "$hwnd" 120 0 >/dev/null || fail "turn: mouse-move failed"
    turned=""
    for x in $fitting_x; do
        for angle in $(python3 -c "print(' '.join(f'{4.712389 + 0.3 + i * 0.0001:.6f}' for i in range(-30, 31)))"); do
            turned+=" $x,$start_y,$angle"
        done
    done
    # shellcheck disable=SC2086
    if seen="$(wait_for_pose 60 "$dir/turned.bmp" $turned)"; then
        x="$(awk -F, 'NR == 1 {print $1}' <<<"$seen")"
        unturned="$(wine "$checker" "$(winpath "$dir/turned.bmp")" "$falloff" "$x,$start_y,$north" </dev/null |
            tr -d '\r')"
        fits "$x,$start_y,$north" "$unturned" && fail "turn: the picture still fits the unturned view"
        # shellcheck disable=SC2046
        turned="$(finer_poses $(awk '{print $1}' <<<"$seen"))"
    else
        fail "turn: the view did not turn by 0.3 radians (within 0.003) $(title_note)"
    fi

    # Alt+Enter: full screen and back. The view is drawn at the window's new
    # size each time, from the same pose.
    for step in full back; do
        driver input-keys "$hwnd" ALT+RETURN >/dev/null || fail "$step: Alt+Enter failed"
        deadline=$((SECONDS + 30))
        size=""
        resized=""
        while ((SECONDS < deadline)); do
            size="$(driver client-size "$hwnd" | tr -d '\r')"
            if [[ "$step" == full && -n "$size" && "$size" != "640 320" ]] || [[ "$step" == back && "$size" == "640 320" ]]; then
                resized=yes
                break
            fi
            sleep 0.2
        done
        echo "$step: client area $size"
        # A pose seen at the old size would say nothing about the new one.
        [[ -n "$resized" ]] || fail "$step: the client area stayed at ${size/ /x} for 30 s after Alt+Enter"
        # shellcheck disable=SC2086
        wait_for_pose 180 "$dir/$step.bmp" $turned >/dev/null ||
            fail "$step: the view at ${size/ /x} does not fit the turned pose"
    done
    close_game grate
fi

# With variable 0xF8 at 0x30 the grate stays shut: the video's last frame
# stays on screen and the game does not fade into the maze.
if start_game shut; then
    last="$(sed -n 4p "$dir/games/expected/mg_thru.frames")"
    deadline=$((SECONDS + 60))
    shown=""
    while ((SECONDS < deadline)); do
        shown="$(driver watch "$hwnd" 1500 | tr -d '\r' | awk 'END {print $2}')"
        [[ "$shown" == "$last" ]] && break
        sleep 0.2
    done
    if [[ "$shown" == "$last" ]]; then
        # A fade into the maze would begin at once after the video.
        after="$(driver watch "$hwnd" 3000 | tr -d '\r')"
        [[ "$after" == "0 $last" ]] || fail "shut: the picture changed after the video: $(tr '\n' ' ' <<<"$after")"
    else
        fail "shut: the video's last frame ($last) did not stay; last seen $shown"
    fi
    close_game shut
fi

finish
