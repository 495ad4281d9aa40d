#!/usr/bin/env bash
# The include-order check itself: it passes on a tree whose includes point
# down, and fails, naming the file and line, on an include of a higher layer,
# on a folder that is in no layer, and on files that include each other,
# two directly (a source and its header counting as one file) or more in a
# ring, inside a subsystem or across two of one layer.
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

# Files of a subsystem that include each other. A source including its own
# header and a header included from several files one way are no pair.
mkdir -p "$tree/shell" "$tree/tools"
printf '#pragma once\n' >"$tree/engine/state.h"
printf '#include "engine/state.h"\n#include "core/log.h"\n' >"$tree/engine/state.cpp"
printf '#pragma once\n' >"$tree/engine/win32/proc.h"
printf '#include "engine/win32/proc.h"\n#include "engine/state.h"\n' >"$tree/engine/win32/proc.cpp"
printf '#include "engine/state.h"\n' >"$tree/shell/menu.cpp"
expect pass "no files include each other"

# The sources of two files reaching each other's headers.
printf '#include "engine/state.h"\n#include "core/log.h"\n  #  include "engine/input.h"\n' >"$tree/engine/state.cpp"
printf '#pragma once\n' >"$tree/engine/input.h"
printf '#include "engine/input.h"\n#include "engine/state.h"\n' >"$tree/engine/input.cpp"
expect fail 'engine/input and engine/state include each other (engine/input.cpp:2, engine/state.cpp:3)'
printf '#include "engine/input.h"\n' >"$tree/engine/input.cpp"
expect pass ""

# A header reaching one folder down to a file whose source includes it.
printf '#pragma once\n#include "engine/win32/proc.h"\n' >"$tree/engine/state.h"
expect fail 'engine/state and engine/win32/proc include each other (engine/state.h:2, engine/win32/proc.cpp:2)'
printf '#pragma once\n' >"$tree/engine/state.h"

# Three files in a ring, named from the smallest.
printf '#include "engine/input.h"\n#include "engine/win32/proc.h"\n' >"$tree/engine/input.cpp"
expect fail '3 files include each other in a ring: engine/input (engine/input.cpp:2) -> engine/win32/proc (engine/win32/proc.cpp:2) -> engine/state (engine/state.cpp:3) -> engine/input'
printf '#include "engine/input.h"\n' >"$tree/engine/input.cpp"
expect pass ""

# Between two subsystems of one layer the layers rule (as video and audio
# above); a pair inside a subsystem is reported beside a wrong-way include:
# the check names every fault, not the first.
printf '#include "tools/page.h"\n' >"$tree/shell/menu.cpp"
printf '#include "shell/menu.h"\n' >"$tree/tools/page.cpp"
expect pass "no files include each other"
printf '#include "shell/menu.h"\n#include "shell/bar.h"\n' >"$tree/shell/bar.cpp"
printf '#include "shell/bar.h"\n' >"$tree/shell/menu.h"
printf '#include "app/entry_points.h"\n' >"$tree/core/log.cpp"
expect fail 'shell/bar and shell/menu include each other (shell/bar.cpp:1, shell/menu.h:1)'
expect fail 'core/log.cpp:1: includes "app/entry_points.h"'
rm "$tree/shell/bar.cpp" "$tree/shell/menu.h" "$tree/core/log.cpp"
expect pass "every include points down the layers, and no files include each other"

exit $((failures > 0))
