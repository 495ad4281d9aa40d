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
# too, so a new subsystem has to take its place in the order. Then, file by
# file inside each subsystem, that no files include each other, directly or
# through a ring of others. Prints one line per wrong-way include and per ring and exits 1 when
# there is any.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="${1:-$here/../src}"
layers="${2:-core video|audio script render engine dungeon|shell|tools|update app}"

if [[ ! -d "$src" ]]; then
    echo "check-include-order: no folder $src" >&2
    exit 2
fi

cd "$src"
status=0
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
    status=1
}

# No files of a subsystem include each other, two directly or more through
# one another. A
# source and its header (x.cpp, x.h, x.inc) count as one file, so x.cpp
# including y.h while y.cpp includes x.h is such a pair: what both need
# belongs in a third file beneath them.
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inc' \) -print0 | sort -z |
    xargs -0 awk '
    function unitOf(path) {
        sub(/^\.\//, "", path)
        sub(/\.(h|hpp|cpp|inc)$/, "", path)
        return path
    }
    function edgeText(from, to) { return from " (" where[from SUBSEP to] ")" }
    FNR == 1 {
        unit = unitOf(FILENAME)
        own = unit
        sub(/\/.*/, "", own)
        if (!(unit in known)) {
            known[unit] = 1
            units[++unitCount] = unit
        }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        header = $0
        sub(/^[^"]*"/, "", header)
        sub(/".*/, "", header)
        target = unitOf(header)
        if (target == unit || ((unit SUBSEP target) in where)) next
        # Inside one subsystem: between subsystems the layers above rule.
        if (substr(target, 1, length(own) + 1) != own "/") next
        file = FILENAME
        sub(/^\.\//, "", file)
        where[unit SUBSEP target] = file ":" FNR
        next_[unit, ++out[unit]] = target
        before[target, ++into[target]] = unit
    }
    END {
        # Take away, again and again, every file that includes nothing left:
        # what stays is in a ring or leads into one.
        for (i = 1; i <= unitCount; ++i) {
            u = units[i]
            left[u] = out[u] + 0
            if (left[u] == 0) queue[++queued] = u
        }
        for (i = 1; i <= unitCount; ++i) {
            u = units[i]
            for (k = 1; k <= out[u]; ++k) {
                v = next_[u, k]
                if (!(v in known)) {
                    known[v] = 1
                    left[v] = 0
                    queue[++queued] = v
                }
            }
        }
        for (head = 1; head <= queued; ++head) {
            v = queue[head]
            for (k = 1; k <= into[v]; ++k) {
                u = before[v, k]
                if (--left[u] == 0) queue[++queued] = u
            }
        }
        bad = 0
        for (i = 1; i <= unitCount; ++i) {
            start = units[i]
            if (left[start] == 0 || (start in done)) continue
            # Walk from file to included file among those left until one
            # comes round again: the files from there on are a ring.
            length_ = 0
            u = start
            while (!(u in onPath) && !(u in done)) {
                onPath[u] = ++length_
                path[length_] = u
                for (k = 1; k <= out[u]; ++k) {
                    v = next_[u, k]
                    if (left[v] > 0) break
                }
                u = v
            }
            if (u in onPath) {
                first = onPath[u]
                # Named from the smallest, so a ring reads the same every run.
                low = first
                for (k = first; k <= length_; ++k) if (path[k] < path[low]) low = k
                size = length_ - first + 1
                text = ""
                for (k = 0; k < size; ++k) {
                    from = path[first + (low - first + k) % size]
                    to = path[first + (low - first + k + 1) % size]
                    text = text (k > 0 ? " -> " : "") edgeText(from, to)
                }
                if (size == 2) {
                    other = path[first + (low - first + 1) % size]
                    printf "%s and %s include each other (%s, %s)\n", path[low], other, where[path[low] SUBSEP other],
                        where[other SUBSEP path[low]]
                } else {
                    printf "%d files include each other in a ring: %s -> %s\n", size, text, path[low]
                }
                bad = 1
            }
            for (k = 1; k <= length_; ++k) {
                done[path[k]] = 1
                delete onPath[path[k]]
            }
        }
        exit bad
    }
' || {
    echo "check-include-order: no files may include each other: move what they share into a file beneath them"
    status=1
}
((status == 0)) && echo "check-include-order: every include points down the layers, and no files include each other"
exit "$status"
