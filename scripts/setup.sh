#!/usr/bin/env bash
# Sets up everything tavrin needs on Debian 12:
#  - the host's Debian packages (apt-get runs only when one is missing);
#  - the static libraries of the Windows build, cross-compiled from Debian's
#    source packages into ${TAVRIN_CACHE:-~/.cache/tavrin}/mingw-<key>, outside
#    the work tree (the key covers the versions and the recipe, so a second run
#    does nothing);
#  - the header-only library nlohmann-json and the Vulkan headers made visible
#    to the cross build inside that prefix (fmt is one of the libraries built);
#  - the OPL instrument bank: the GENMIDI lump of Freedoom's freedoom2.wad,
#    cached as hex digits in ${TAVRIN_CACHE:-~/.cache/tavrin}/freedoom (the
#    package is downloaded, never installed: installing it pulls in a game).
# Safe to run again and from several work trees at once (a lock guards the cache).
#
# After installing, every command the scripts, CMake files and tests call
# (the table `commands` below) must be there AND come from a package this
# setup installs, so a command someone once installed by hand cannot make
# this machine pass where a fresh one fails. `scripts/setup.sh --check` runs
# only that check.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"

# Host packages: one list. Append what a subsystem needs.
packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 xvfb libz-mingw-w64-dev
    nlohmann-json3-dev libfmt-dev
    libvulkan-dev glslang-tools mesa-vulkan-drivers libvulkan1 vulkan-validationlayers
    imagemagick xdotool x11-utils ffmpeg
    autoconf automake libtool pkg-config texinfo dpkg-dev
    clang-14 libclang-rt-14-dev
    libpng-dev zlib1g-dev libogg-dev libvorbis-dev libadplug-dev libbinio-dev sound-theme-freedesktop
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    timgm6mb-soundfont fluidsynth
    cmake ninja-build g++ make binutils-mingw-w64-x86-64 python3 git debootstrap ccache
    openssl iproute2
    ca-certificates
)

# Commands called by the scripts, CMake files and tests, after the package
# that provides each ("package: command..."). Add a command here when a
# script starts calling it, and its package to the list above. A package a
# Debian 12 base system always has (Essential, or Priority: required: what
# debootstrap's minbase installs) need not be in the list; setup refuses a
# command that is missing or comes from anything but these packages and what
# they depend on (scripts/lib.sh: tavrin_check_commands). Shell built-ins
# (echo, printf, pwd, kill, test) are not commands.
commands=(
    "wine: wine"
    "wine64: wineserver"
    "xvfb: Xvfb"
    "x11-utils: xdpyinfo"
    "imagemagick: convert identify"
    "ffmpeg: ffmpeg ffprobe"
    "python3: python3"
    "glslang-tools: glslangValidator"
    "cmake: cmake ctest"
    "ninja-build: ninja"
    "ccache: ccache"
    "gcc: cc"
    "g++: c++ g++"
    "clang-14: clang-14 clang++-14"
    "g++-mingw-w64-x86-64-posix: x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix"
    "binutils-mingw-w64-x86-64: x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump x86_64-w64-mingw32-objcopy"
    "pkg-config: pkg-config"
    "make: make"
    "autoconf: autoreconf"
    "automake: automake aclocal"
    "libtool: libtoolize"
    "dpkg-dev: dpkg-source"
    "git: git"
    "debootstrap: debootstrap"
    "openssl: openssl"
    "iproute2: ip"
    "fluidsynth: fluidsynth"
    # The base system's own.
    "apt: apt-get apt-cache"
    "dpkg: dpkg-query dpkg-deb"
    "tar: tar"
    "bash: bash"
    "dash: sh"
    "coreutils: basename cat chmod chroot comm cp cut date dirname env head id ln ls mkdir mktemp mv nproc od"
    "coreutils: readlink realpath rm seq sha256sum sleep sort stat tail tee touch tr truncate uname wc"
    "diffutils: cmp diff"
    "findutils: find xargs"
    "grep: grep"
    "sed: sed"
    "mawk: awk"
    "util-linux: findmnt flock mountpoint setsid unshare"
    "mount: mount umount"
    "libc-bin: getent locale"
)

if [[ "${1:-}" == --check ]]; then
    tavrin_check_commands "$tavrin_debian_command_path" packages commands
    exit
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [[ "$(id -u)" != 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "setup: installing needs root: run this as root, or install sudo and allow this user to use it" >&2
            exit 1
        fi
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ! tavrin_check_commands "$tavrin_debian_command_path" packages commands; then
    echo "setup: mend the package list or the command table in scripts/setup.sh" >&2
    exit 1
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

# The header-only library and the Vulkan headers: only their own folders, never
# all of /usr/include, go on the cross build's include path.
for dir in nlohmann vulkan vk_video; do
    if [[ -d "/usr/include/$dir" && ! -e "$prefix/include/$dir" ]]; then
        ln -sfn "/usr/include/$dir" "$prefix/include/$dir"
    fi
done

# The GENMIDI lump: fetched with `apt-get download`, taken out of the package's
# freedoom2.wad by cmake/wad_lump.cmake, kept with the package's copyright file.
genmidi="$(tavrin_genmidi_file)"
if [[ ! -f "$genmidi" ]]; then
    echo "setup: fetching the GENMIDI bank from Debian's freedoom package"
    work="$(mktemp -d "$cache/freedoom.XXXXXX")"
    apt_opts=(-qq)
    sudo_cmd=()
    if [[ "$(id -u)" == 0 ]]; then
        apt_opts+=(-o "APT::Sandbox::User=root")
    elif command -v sudo >/dev/null; then
        sudo_cmd=(sudo)
    fi
    download() { (cd "$work" && apt-get "${apt_opts[@]}" download freedoom >"$work/download.log" 2>&1); }
    # A machine that had every package may never have read the archive's lists.
    if ! download && ! { "${sudo_cmd[@]}" apt-get update -qq && download; }; then
        cat "$work/download.log" >&2
        rm -rf "$work"
        echo "setup: cannot download the freedoom package" >&2
        exit 1
    fi
    deb=("$work"/freedoom_*.deb)
    dpkg-deb --fsys-tarfile "${deb[0]}" | tar -xO ./usr/share/games/doom/freedoom2.wad >"$work/freedoom2.wad"
    dpkg-deb --fsys-tarfile "${deb[0]}" | tar -xO ./usr/share/doc/freedoom/copyright >"$work/copyright"
    cmake -DWAD="$work/freedoom2.wad" -DLUMP=GENMIDI -DOUT="$work/genmidi.hex" -P "$tavrin_root/cmake/wad_lump.cmake"
    mkdir -p "$(dirname "$genmidi")"
    cp "$work/copyright" "$(dirname "$genmidi")/copyright"
    basename "${deb[0]}" >"$(dirname "$genmidi")/package"
    mv "$work/genmidi.hex" "$genmidi"
    rm -rf "$work"
fi
flock -u 9
