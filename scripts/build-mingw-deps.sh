#!/usr/bin/env bash
# Builds the static libraries of the Windows build with the mingw-w64 cross
# compiler, from Debian's source packages: libpng, libogg, libvorbis, libbinio,
# adplug, googletest and fmt. Usage: build-mingw-deps.sh PREFIX
#
# Called by scripts/setup.sh under its lock when the cached prefix is missing.
# The hash of this file is part of the cache key, so any change here rebuilds.
set -euo pipefail

prefix="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
jobs="$(tavrin_jobs)"

work="$prefix.work"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/src" "$prefix"

# A private list of Debian's source archives: the system's apt setup is left as it is.
cat >"$work/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$work/lists" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update

# Fetches SOURCE at the version the host has installed, falling back to the
# other versions the archive lists (newest first) when that one is gone.
fetch_source() {
    local source="$1" binary="$2" wanted version
    wanted="$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)"
    local candidates=()
    [[ -n "$wanted" ]] && candidates+=("$wanted")
    while read -r version; do
        [[ "$version" != "$wanted" ]] && candidates+=("$version")
    done < <(apt-cache "${apt_opts[@]}" showsrc "$source" | sed -n 's/^Version: //p' | sort -rV)
    for version in "${candidates[@]}"; do
        rm -rf "$work/src/$source"
        mkdir -p "$work/src/$source"
        if (cd "$work/src/$source" &&
            apt-get "${apt_opts[@]}" -qq source --download-only "$source=$version" >/dev/null 2>&1); then
            # apt checked the files against the signed archive index; the maintainers'
            # own signature keys are not installed, so dpkg-source only warns about them.
            (cd "$work/src/$source" && dpkg-source -q -x ./*.dsc tree >"$work/$source.unpack.log" 2>&1) ||
                { cat "$work/$source.unpack.log" >&2; return 1; }
            echo "$source $version" >>"$prefix/VERSIONS"
            return 0
        fi
    done
    echo "ERROR: cannot fetch the source package $source" >&2
    return 1
}

: >"$prefix/VERSIONS"
for entry in "${tavrin_mingw_sources[@]}"; do
    read -r source binary <<<"$entry"
    fetch_source "$source" "$binary"
done

cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

cmake_build() {
    local name="$1"
    shift
    cmake -S "$work/src/$name/tree" -B "$work/build-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1
    cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1
}

autotools_build() {
    local name="$1"
    shift
    (
        cd "$work/src/$name/tree"
        export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
        autoreconf -fi
        ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --enable-static --disable-shared \
            CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix "$@"
        make -j "$jobs"
        make install
        mkdir -p "$prefix/lib/pkgconfig"
        for pc in ./*.pc; do
            [[ -f "$pc" ]] && cp "$pc" "$prefix/lib/pkgconfig/"
        done
    ) >"$work/$name.log" 2>&1
}

zlib_args=(-DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)

# Five independent chains, each using every core for its compiles.
pids=()
names=()
cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${zlib_args[@]}" &
pids+=($!); names+=(libpng1.6)
(cmake_build libogg -DINSTALL_DOCS=OFF && cmake_build libvorbis) &
pids+=($!); names+=("libogg+libvorbis")
(autotools_build libbinio && autotools_build adplug) &
pids+=($!); names+=("libbinio+adplug")
cmake_build googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON &
pids+=($!); names+=(googletest)
cmake_build fmtlib -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON &
pids+=($!); names+=(fmtlib)

failed=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "ERROR: building ${names[$i]} for mingw failed; logs in $work" >&2
        failed=1
    fi
done
if [[ "$failed" != 0 ]]; then
    for log in "$work"/*.log; do
        echo "---- $log (last lines)" >&2
        tail -n 30 "$log" >&2
    done
    exit 1
fi

# zlib from libz-mingw-w64-dev, only its static archive, so nothing links the DLL.
cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/"

rm -rf "$work"
