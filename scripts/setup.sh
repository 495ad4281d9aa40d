#!/usr/bin/env bash
# Sets up everything tavrin needs on Debian 12:
#  - the host's Debian packages (apt-get runs only when one is missing);
#  - the static libraries of the Windows build, cross-compiled from Debian's
#    source packages into ${TAVRIN_CACHE:-~/.cache/tavrin}/mingw-<key>, outside
#    the work tree (the key covers the versions and the recipe, so a second run
#    does nothing);
#  - the header-only libraries (fmt, nlohmann-json) and the Vulkan headers made
#    visible to the cross build inside that prefix.
# Safe to run again and from several work trees at once (a lock guards the cache).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"

# Host packages: one list. Append what a subsystem needs.
packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 xvfb libz-mingw-w64-dev
    nlohmann-json3-dev libfmt-dev
    libvulkan-dev glslc glslang-tools mesa-vulkan-drivers libvulkan1 vulkan-validationlayers
    imagemagick xdotool x11-utils ffmpeg
    autoconf automake libtool pkg-config texinfo dpkg-dev
    clang-14 libclang-rt-14-dev
    libpng-dev zlib1g-dev libogg-dev libvorbis-dev libadplug-dev libbinio-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    cmake ninja-build g++
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [[ "$(id -u)" != 0 ]] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cache="$(tavrin_cache_dir)"
prefix="$(tavrin_mingw_prefix)"
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [[ ! -f "$prefix/.complete" ]]; then
    echo "setup: building the Windows libraries into $prefix"
    start=$SECONDS
    rm -rf "$prefix"
    "$here/build-mingw-deps.sh" "$prefix"
    touch "$prefix/.complete"
    echo "setup: Windows libraries built in $((SECONDS - start)) s"
fi

# Header-only libraries and the Vulkan headers: only their own folders, never
# all of /usr/include, go on the cross build's include path.
for dir in fmt nlohmann vulkan vk_video; do
    if [[ -d "/usr/include/$dir" && ! -e "$prefix/include/$dir" ]]; then
        ln -sfn "/usr/include/$dir" "$prefix/include/$dir"
    fi
done
flock -u 9
