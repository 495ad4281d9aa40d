#!/usr/bin/env bash
# Checks that includes point down the layers: a file under src/<subsystem>/
# may include headers of its own subsystem, of the other subsystems of its
# layer and of lower layers, never of a higher layer.
#
#   check-include-order.sh [SRC_DIR [LAYERS]]
#
# LAYERS lists the layers lowest first, separated by spaces, the subsystems of
# one layer joined by "|" (the build passes TAVRIN_LAYERS of
# cmake/subsystems.cmake). A folder of src/ that is in no layer is an error
# too, so a new subsystem has to take its place in the order. Prints one line
# per wrong-way include and exits 1 when there is any.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="${1:-$here/../src}"
layers="${2:-core video|audio script render engine dungeon|shell|tools|update app}"

if [[ ! -d "$src" ]]; then
    echo "check-include-order: no folder $src" >&2
    exit 2
fi

cd "$src"
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inc' \) -print0 | sort -z |
    xargs -0 awk -v layers="$layers" '
    BEGIN {
        count = split(layers, groups, " ")
        for (i = 1; i <= count; ++i) {
            n = split(groups[i], members, "|")
            for (j = 1; j <= n; ++j) layer[members[j]] = i
        }
        bad = 0
    }
    FNR == 1 {
        file = FILENAME
        sub(/^\.\//, "", file)
        own = file
        sub(/\/.*/, "", own)
        if (!(own in layer) && !(own in reported)) {
            printf "%s: the folder src/%s is in no layer of the include order\n", file, own
            reported[own] = 1
            bad = 1
        }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        header = $0
        sub(/^[^"]*"/, "", header)
        sub(/".*/, "", header)
        target = header
        if (target !~ /\//) next
        sub(/\/.*/, "", target)
        if (!(target in layer) || !(own in layer)) next
        if (layer[target] > layer[own]) {
            printf "%s:%d: includes \"%s\": %s is above %s\n", file, FNR, header, target, own
            bad = 1
        }
    }
    END { exit bad }
' || {
    echo "check-include-order: includes must point down the layers: ${layers// / < }"
    exit 1
}
echo "check-include-order: every include points down the layers"
