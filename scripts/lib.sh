# Shared helpers for tavrin's scripts. Source it: `. scripts/lib.sh`.
#
#   tavrin_root            the work tree this file belongs to
#   tavrin_jobs            parallel jobs for builds (TAVRIN_JOBS, else all cores)
#   tavrin_mingw_prefix    the cached prefix of the cross-compiled libraries
#                          (scripts/setup.sh builds it; this only names it)
#   tavrin_configure_windows BUILD_DIR [cmake args...]
#                          configures the Windows build with the cross toolchain
#
# TAVRIN_CACHE (default ~/.cache/tavrin) holds the cross-compiled libraries,
# outside any work tree, so every work tree and every clone shares them.

tavrin_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

tavrin_jobs() {
    if [[ -n "${TAVRIN_JOBS:-}" ]]; then
        echo "$TAVRIN_JOBS"
    else
        nproc
    fi
}

tavrin_cache_dir() {
    local home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
    echo "${TAVRIN_CACHE:-$home/.cache/tavrin}"
}

# Source packages built for the Windows build, named by the Debian binary
# package whose installed version picks the source version.
tavrin_mingw_sources=(
    "libpng1.6 libpng-dev"
    "libogg libogg-dev"
    "libvorbis libvorbis-dev"
    "libbinio libbinio-dev"
    "adplug libadplug-dev"
    "googletest googletest"
)

# The cache key: the source versions wanted, the cross compiler's version and
# a hash of the build recipe. Any change to one of them builds a new prefix.
tavrin_mingw_key() {
    local entry source binary versions=""
    for entry in "${tavrin_mingw_sources[@]}"; do
        read -r source binary <<<"$entry"
        versions+="$source=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || echo none);"
    done
    versions+="gcc=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo none);"
    versions+="zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || echo none);"
    local recipe
    recipe="$(sha256sum "$tavrin_root/scripts/build-mingw-deps.sh" | cut -c1-12)"
    echo "$(printf '%s' "$versions" | sha256sum | cut -c1-12)-$recipe"
}

tavrin_mingw_prefix() {
    echo "$(tavrin_cache_dir)/mingw-$(tavrin_mingw_key)"
}

tavrin_configure_windows() {
    local build_dir="$1"
    shift
    cmake -S "$tavrin_root" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="${TAVRIN_BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_TOOLCHAIN_FILE="$tavrin_root/cmake/mingw-w64-x86_64.cmake" \
        -DTAVRIN_MINGW_PREFIX="$(tavrin_mingw_prefix)" "$@"
}
