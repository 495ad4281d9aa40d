#!/usr/bin/env bash
# The release command: builds the tavrin.exe a release publishes.
#
#   scripts/release.sh VERSION        e.g. scripts/release.sh 1.0.20261215.1
#
# Sets up (scripts/setup.sh), then configures build/release afresh (the
# folder is removed first: it belongs to this command) for Windows with the
# version VERSION, builds tavrin.exe without debug information in it and
# tavrin.exe.debug beside it, checks the result and prints the file's size
# and its SHA-256 in the form the release service publishes as the asset's
# digest ("sha256:<64 hex digits>"). Nothing is uploaded; the README says
# how a maintainer publishes the release. Build messages go to
# build/release.build.log (its end is shown when the build fails).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"

if [[ $# -ne 1 || "$1" == -* ]]; then
    echo "usage: scripts/release.sh VERSION   (four numbers a.b.c.d, e.g. 1.0.20261215.1)" >&2
    exit 2
fi
version="$1"
build="$tavrin_root/build/release"
exe="$build/tavrin.exe"
log="$tavrin_root/build/release.build.log"
# A player copies the file and the updater downloads it: keep it small.
size_limit=$((12 * 1000 * 1000))

# The version's rules are the build's own (cmake/version.cmake); checked
# before anything is removed.
if ! reason="$(cmake -D TAVRIN_VERSION="$version" -P "$tavrin_root/cmake/version.cmake" 2>&1 >/dev/null)"; then
    echo "release.sh: $(grep -o 'The version .*' <<<"$reason" | tr -s ' \n' ' ')" >&2
    exit 2
fi

mkdir -p "$tavrin_root/build"
rm -rf "$build"
{
    "$here/setup.sh" &&
        TAVRIN_BUILD_TYPE=RelWithDebInfo TAVRIN_STRIP_EXE=ON tavrin_configure_windows "$build" \
            -DTAVRIN_VERSION="$version" -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=OFF &&
        cmake --build "$build" -j "$(tavrin_jobs)" --target tavrin
} >"$log" 2>&1 || {
    tail -n 60 "$log" >&2
    echo "release.sh: setup or build failed (full log: $log)" >&2
    exit 1
}

problems=()
sections="$(x86_64-w64-mingw32-objdump -h "$exe")"
grep -q ' \.debug_' <<<"$sections" && problems+=("tavrin.exe still holds debug sections")
grep -q ' \.gnu_debuglink' <<<"$sections" || problems+=("tavrin.exe names no debug file (.gnu_debuglink)")
grep -q ' \.debug_info' < <(x86_64-w64-mingw32-objdump -h "$exe.debug") ||
    problems+=("tavrin.exe.debug holds no debug information")
size="$(stat -c %s "$exe")"
((size <= size_limit)) || problems+=("tavrin.exe is $size bytes, more than $size_limit")
resources="$(x86_64-w64-mingw32-windres -J coff -O rc -i "$exe")"
grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$resources" ||
    problems+=("the FileVersion of tavrin.exe is not $version")
if ((${#problems[@]})); then
    printf 'release.sh: %s\n' "${problems[@]}" >&2
    exit 1
fi

digest="sha256:$(sha256sum "$exe" | cut -d' ' -f1)"
echo "tavrin $version"
echo "file:   $exe"
echo "size:   $size bytes"
echo "digest: $digest"
echo "debug:  $exe.debug (keep it: it reads this build's crash addresses)"
