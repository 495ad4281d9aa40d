#!/usr/bin/env bash
# The mutual-include check itself: it passes on a tree where includes go one
# way, and fails, naming both files and lines, where a file's source includes
# another's header while that one includes the first (through either its
# header or its source); folders not named are not read.
set -uo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0

expect() {
    local want="$1" pattern="$2"
    shift 2
    local output status
    output="$(bash "$check" "$tree" "$@" 2>&1)"
    status=$?
    if [[ "$want" == pass && $status -ne 0 ]] || [[ "$want" == fail && $status -eq 0 ]]; then
        echo "FAIL: expected the check to $want; it said:"
        echo "$output"
        failures=$((failures + 1))
    elif [[ -n "$pattern" ]] && ! grep -qF -- "$pattern" <<<"$output"; then
        echo "FAIL: expected \"$pattern\" in:"
        echo "$output"
        failures=$((failures + 1))
    fi
}

mkdir -p "$tree/audio/win32" "$tree/engine"
printf '#pragma once\n#include <string>\n#include "audio/shared.h"\n' >"$tree/audio/state.h"
printf '#include "audio/state.h"\n#include "audio/player.h"\n' >"$tree/audio/state.cpp"
printf '#pragma once\n#include "audio/shared.h"\n' >"$tree/audio/player.h"
printf '#include "audio/player.h"\n#include "audio/shared.h"\n' >"$tree/audio/player.cpp"
printf '#pragma once\n' >"$tree/audio/shared.h"
printf '#include "audio/win32/stream.h"\n#include "audio/player.h"\n' >"$tree/audio/win32/stream.cpp"
expect pass "no two files of audio include each other" audio

# The player's source reaching back up to the state that starts it.
printf '#include "audio/player.h"\n#include "audio/shared.h"\n  #  include "audio/state.h"\n' >"$tree/audio/player.cpp"
expect fail 'audio/player and audio/state include each other (audio/player.cpp:3, audio/state.cpp:2)' audio
printf '#include "audio/player.h"\n#include "audio/shared.h"\n' >"$tree/audio/player.cpp"

# Through the headers alone, one folder down.
printf '#pragma once\n#include "audio/win32/stream.h"\n' >"$tree/audio/shared.h"
printf '#pragma once\n#include "audio/shared.h"\n' >"$tree/audio/win32/stream.h"
expect fail 'audio/shared and audio/win32/stream include each other' audio
printf '#pragma once\n' >"$tree/audio/shared.h"

# A pair outside the folders asked about is not looked at.
printf '#include "engine/b.h"\n' >"$tree/engine/a.cpp"
printf '#include "engine/a.h"\n' >"$tree/engine/b.cpp"
expect pass "" audio
expect fail "engine/a and engine/b include each other" audio engine
expect fail "no folder" audio sound

exit $((failures > 0))
