# Shared helpers for tavrin's scripts. Source it: `. scripts/lib.sh`.
#
#   tavrin_root            the work tree this file belongs to
#   tavrin_jobs            parallel jobs for builds (TAVRIN_JOBS, else all cores)
#   tavrin_mingw_prefix    the cached prefix of the cross-compiled libraries
#                          (scripts/setup.sh builds it; this only names it)
#   tavrin_genmidi_file    the cached GENMIDI lump (hex digits) of the OPL bank
#   tavrin_configure_windows BUILD_DIR [cmake args...]
#                          configures the Windows build with the cross toolchain;
#                          TAVRIN_STRIP_EXE=ON (default OFF) moves tavrin.exe's
#                          debug information into tavrin.exe.debug beside it
#   tavrin_build_flags     the compiler flags of every build the scripts make
#   tavrin_use_ccache      sends the builds' compiles through the shared cache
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

# Compiler flags of every build the scripts make (the run command's and the
# test command's): optimised, assertions off, line tables only (-g1: sanitizer
# reports and addr2line still name the function, file and line, and the build
# folders stay a few gigabytes); every compile goes through ccache. The run
# command and the Windows tests share build/windows: with the same flags,
# switching between them relinks and compiles nothing again.
tavrin_build_flags=(
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
)

# The compile cache sits outside the work tree, one per user. Paths below the
# work tree are hashed relative to it and the build folder's own path is left
# out, so every work tree and clone (CI's among them) hits the same entries:
# a pruned or new build compiles only what changed since any of them built it.
# ccache keeps its default size limit (5 GB, compressed): the four builds take
# well under half of it.
tavrin_use_ccache() {
    export CCACHE_DIR="$(tavrin_cache_dir)/ccache"
    export CCACHE_BASEDIR="$tavrin_root"
    export CCACHE_NOHASHDIR=1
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
    "fmtlib libfmt-dev"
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

tavrin_genmidi_file() {
    echo "$(tavrin_cache_dir)/freedoom/genmidi.hex"
}

tavrin_configure_windows() {
    local build_dir="$1"
    shift
    cmake -S "$tavrin_root" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="${TAVRIN_BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_TOOLCHAIN_FILE="$tavrin_root/cmake/mingw-w64-x86_64.cmake" \
        -DTAVRIN_MINGW_PREFIX="$(tavrin_mingw_prefix)" -DTAVRIN_STRIP_EXE="${TAVRIN_STRIP_EXE:-OFF}" "$@"
}

# Folders Debian's packages put commands into. The command check looks only
# here: what a user adds in front of them (/usr/local, ~/.local, pyenv) is
# not on a fresh machine, so it neither satisfies nor fails the check.
tavrin_debian_command_path="/usr/sbin:/usr/bin:/sbin:/bin"

# tavrin_check_commands SEARCH_PATH PACKAGES_ARRAY COMMANDS_ARRAY
#
# Checks that every command named in COMMANDS_ARRAY ("package: command...")
# is found in SEARCH_PATH and that every file on its way there (the command,
# each link it goes through, the file it finally names) is owned by an
# accepted package: one named in PACKAGES_ARRAY, one a Debian 12 base system
# always has (Essential: yes or Priority: required, what debootstrap's
# minbase installs), or one those depend on (Depends, Pre-Depends, also
# through virtual packages; each installed alternative of an "a | b" counts).
# Links managed by update-alternatives (/etc/alternatives) are followed
# without an owner of their own. The package in a command's entry must be
# accepted too, so an entry whose package is not in the list fails even where
# someone installed that package by hand. Prints one line per failing command
# on standard error; returns 1 when any fails.
tavrin_check_commands() {
    local search="$1"
    local -n _listed="$2" _entries="$3"

    local -A accepted=()
    local name
    while read -r name; do
        accepted[$name]=1
    done < <(dpkg-query -W -f='${Package}\t${db:Status-Status}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
        awk -F'\t' -v seeds="${_listed[*]}" '
            function bare(dep) {
                sub(/\(.*/, "", dep); sub(/\[.*/, "", dep); sub(/:.*/, "", dep)
                gsub(/[ \t]/, "", dep)
                return dep
            }
            BEGIN { n = split(seeds, s, " "); for (i = 1; i <= n; i++) root[s[i]] = 1 }
            $2 != "installed" { next }
            {
                installed[$1] = 1
                deps[$1] = $6
                if ($3 == "yes" || $4 == "required") root[$1] = 1
                m = split($5, p, ",")
                for (i = 1; i <= m; i++) if ((v = bare(p[i])) != "") providers[v] = providers[v] " " $1
            }
            END {
                top = 0
                for (r in root) if (r in installed) { seen[r] = 1; stack[++top] = r }
                while (top > 0) {
                    pkg = stack[top--]
                    print pkg
                    g = split(deps[pkg], groups, ",")
                    for (i = 1; i <= g; i++) {
                        a = split(groups[i], alts, "|")
                        for (j = 1; j <= a; j++) {
                            dep = bare(alts[j])
                            if (dep == "") continue
                            cand = (dep in installed ? dep : "") " " providers[dep]
                            c = split(cand, cs, " ")
                            for (k = 1; k <= c; k++)
                                if (!(cs[k] in seen)) { seen[cs[k]] = 1; stack[++top] = cs[k] }
                        }
                    }
                }
            }')

    # Each command's way from its folder to the file it finally names, and
    # every name dpkg may know those files by (on a merged /usr, dpkg knows
    # /usr/bin/sh as /bin/sh).
    local -a dirs=() paths=()
    IFS=: read -ra dirs <<<"$search"
    local -A chain=() package=() found=()
    local entry pkg cmd dir path target way step tavrin_alias
    for entry in "${_entries[@]}"; do
        pkg="${entry%%:*}"
        for cmd in ${entry#*:}; do
            package[$cmd]="$pkg"
            for dir in "${dirs[@]}"; do
                if [[ -n "$dir" && -f "$dir/$cmd" && -x "$dir/$cmd" ]]; then
                    found[$cmd]="$dir/$cmd"
                    break
                fi
            done
            [[ -n "${found[$cmd]:-}" ]] || continue
            path="${found[$cmd]}"
            way=""
            for ((step = 0; step < 40; step++)); do
                way+="$path"$'\n'
                _tavrin_merged_usr_alias "$path"
                paths+=("$path" "$tavrin_alias")
                [[ -L "$path" ]] || break
                target="$(readlink "$path")"
                [[ "$target" == /* ]] || target="${path%/*}/$target"
                path="$(realpath -s -m "$target")"
            done
            chain[$cmd]="$way"
        done
    done

    local -A owner=()
    local line
    if ((${#paths[@]})); then
        while IFS= read -r line; do
            [[ "$line" == diversion\ by* || "$line" != *": /"* ]] && continue
            owner["/${line#*: /}"]="${line%%: /*}"
        done < <(dpkg-query -S "${paths[@]}" 2>/dev/null)
    fi

    local failed=0 bad owners o ok tavrin_alias
    for entry in "${_entries[@]}"; do
        for cmd in ${entry#*:}; do
            pkg="${package[$cmd]}"
            if [[ -z "${accepted[$pkg]:-}" ]]; then
                if [[ " ${_listed[*]} " == *" $pkg "* ]]; then
                    echo "setup: the command $cmd is missing: its package $pkg is not installed" >&2
                else
                    echo "setup: the command $cmd comes from the package $pkg, which is not in setup's package list" >&2
                fi
                failed=1
                continue
            fi
            if [[ -z "${found[$cmd]:-}" ]]; then
                echo "setup: the command $cmd is missing; it comes from the package $pkg" >&2
                failed=1
                continue
            fi
            bad=""
            while IFS= read -r path; do
                [[ -n "$path" ]] || continue
                owners="${owner[$path]:-}"
                _tavrin_merged_usr_alias "$path"
                [[ -z "$owners" ]] && owners="${owner[$tavrin_alias]:-}"
                if [[ -z "$owners" ]]; then
                    # Links of update-alternatives (the one in /etc/alternatives
                    # and the one pointing to it) have no package of their own.
                    [[ "$path" == /etc/alternatives/* ]] && continue
                    [[ -L "$path" && "$(readlink "$path")" == /etc/alternatives/* ]] && continue
                    bad="$path belongs to no package"
                    break
                fi
                ok=""
                for o in ${owners//,/ }; do
                    [[ -n "${accepted[${o%%:*}]:-}" ]] && ok=1
                done
                if [[ -z "$ok" ]]; then
                    bad="$path belongs to ${owners//:amd64/}, which setup's package list does not install"
                    break
                fi
            done <<<"${chain[$cmd]}"
            if [[ -n "$bad" ]]; then
                echo "setup: the command $cmd was not installed by setup ($bad); it comes from the package $pkg" >&2
                failed=1
            fi
        done
    done
    return "$failed"
}

# Sets tavrin_alias to the other name of PATH on a merged /usr (/usr/bin/x
# and /bin/x are one file there), else to PATH itself.
_tavrin_merged_usr_alias() {
    local path="$1"
    tavrin_alias="$path"
    case "$path" in
        /usr/bin/* | /usr/sbin/* | /usr/lib/* | /usr/lib64/*) tavrin_alias="/${path#/usr/}" ;;
        /bin/* | /sbin/* | /lib/* | /lib64/*) tavrin_alias="/usr$path" ;;
    esac
    [[ "${tavrin_alias%/*}" -ef "${path%/*}" ]] || tavrin_alias="$path"
}
