#!/usr/bin/env bash
# The include-order check itself: it passes on a tree whose includes point
# down, and fails, naming the file and line, on an include of a higher layer
# and on a folder that is in no layer.
set -uo pipefail
check="$1"
layers="core video|audio script render engine dungeon|shell|tools|update app"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0

expect() {
    local want="$1" pattern="$2"
    local output status
    output="$(bash "$check" "$tree" "$layers" 2>&1)"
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

mkdir -p "$tree/core/win32" "$tree/video" "$tree/audio" "$tree/engine/win32" "$tree/render/vulkan/win32"
printf '#pragma once\n#include <string>\n' >"$tree/core/log.h"
printf '#include "core/log.h"\n#include "core/win32/wide.h"\n' >"$tree/core/win32/wide.h"
printf '#include "core/log.h"\n#include "audio/mix.h"\n' >"$tree/video/play.cpp"
printf '#include "video/play.h"\n' >"$tree/audio/mix.h"
printf '#include "render/vulkan/win32/entry.h"\n#include "video/play.h"\n' >"$tree/engine/win32/proc.cpp"
printf '#include "render/renderer.h"\n#include "local.h"\n' >"$tree/render/vulkan/win32/entry.h"
expect pass "every include points down"

# A back end reaching into the engine, deep below its subsystem's folder.
printf '#include "core/log.h"\n  #  include "engine/engine_state.h"\n' >"$tree/render/vulkan/win32/entry.cpp"
expect fail 'render/vulkan/win32/entry.cpp:2: includes "engine/engine_state.h": engine is above render'
rm "$tree/render/vulkan/win32/entry.cpp"

# The lowest layer reaching the highest.
printf '#include "app/entry_points.h"\n' >"$tree/core/log.cpp"
expect fail 'core/log.cpp:1: includes "app/entry_points.h"'
rm "$tree/core/log.cpp"

# A folder outside the order.
mkdir -p "$tree/network"
printf '#include "core/log.h"\n' >"$tree/network/http.cpp"
expect fail "the folder src/network is in no layer"
rm -r "$tree/network"
expect pass ""

exit $((failures > 0))
