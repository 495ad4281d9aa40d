#!/usr/bin/env bash
# Checks that no two files of the given folders include each other: a file
# and its header (audio/x.cpp with audio/x.h) count as one, so x.cpp
# including y.h while y.cpp includes x.h is a pair that should have a third
# file beneath both for what they share.
#
#   check-mutual-includes.sh SRC_DIR FOLDER...
#
# FOLDER is relative to SRC_DIR (e.g. audio); includes are read as written,
# relative to SRC_DIR. Prints one line per pair and exits 1 when there is any.
set -euo pipefail
src="${1:?usage: check-mutual-includes.sh SRC_DIR FOLDER...}"
shift
(($# > 0)) || { echo "check-mutual-includes: name at least one folder" >&2; exit 2; }
cd "$src"
for folder in "$@"; do
    [[ -d "$folder" ]] || { echo "check-mutual-includes: no folder $src/$folder" >&2; exit 2; }
done
find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
    xargs -0 awk '
    FNR == 1 {
        unit = FILENAME
        sub(/^\.\//, "", unit)
        sub(/\.(h|cpp)$/, "", unit)
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        header = $0
        sub(/^[^"]*"/, "", header)
        sub(/".*/, "", header)
        sub(/\.h$/, "", header)
        if (header != unit) edge[unit SUBSEP header] = FILENAME ":" FNR
    }
    END {
        bad = 0
        for (key in edge) {
            split(key, ends, SUBSEP)
            back = ends[2] SUBSEP ends[1]
            if ((back in edge) && ends[1] < ends[2]) {
                printf "%s and %s include each other (%s, %s)\n", ends[1], ends[2], edge[key], edge[back]
                bad = 1
            }
        }
        exit bad
    }
' || {
    echo "check-mutual-includes: move what two files share into a third that both include"
    exit 1
}
echo "check-mutual-includes: no two files of $* include each other"
