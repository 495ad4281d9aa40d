# The Wine test bench. Source it, then start and stop it:
#
#   . scripts/wine-bench.sh
#   wine_bench_start build/windows/wine-bench   # Xvfb, private prefix, sound sink
#   wine build/windows/tavrin.exe --help        # any Windows program, or ctest
#   wine_bench_stop                             # also runs on exit
#
# wine_bench_start
#  - starts Xvfb on a free display (1280x1024x24) and exports DISPLAY;
#    with WINE_BENCH_DISPLAY=keep an existing DISPLAY is used instead;
#  - exports WINEPREFIX=<bench>/prefix (made once with wineboot, then reused),
#    WINEDEBUG=-all and WINEDLLOVERRIDES without Mono, Gecko and the menu
#    builder (which writes Linux menu entries and file types at every start);
#  - puts <bench>/bin first on PATH: its `wine` runs the real one with HOME set
#    to <bench>/home, whose .asoundrc sends ALSA's default device through a
#    converting `plug` layer to the file <bench>/sound.raw (raw samples, always
#    48000 Hz, 2 channels, 32-bit float little-endian, whatever format a stream
#    opens with), so WASAPI has an endpoint and sound output can be checked.
#    One stream at a time: each newly opened stream starts the file again. The
#    user's own home is never touched. With WINE_BENCH_SOUND=system the
#    system's own sound setup is used instead (and HOME is left alone);
#  - exports TAVRIN_WINE_BENCH=1 and TAVRIN_SOUND_FILE=<bench>/sound.raw;
#  - exports LC_ALL=C.UTF-8 when the locale's character set is not UTF-8
#    (on a fresh Debian machine no locale is set at all);
#  - installs an EXIT trap that calls wine_bench_stop;
#  - notes each step of its start with the time in <bench>/steps.log, so
#    that a bench that stalls or fails shows where.
# wine_bench_stop ends what the bench started, by process id, and the prefix's
# wineserver (wineserver -k with that prefix only).
#
# With WINE_BENCH_TEMPLATE=<folder> a new bench's prefix is not made with
# wineboot (about 10 s, a minute on a busy machine) but copied from a template
# prefix in that folder, made once under a lock by whichever bench needs it
# first and made again when the installed Wine changes. The copy links the
# template's program files (DLLs, executables: Wine writes them only when it
# updates a prefix, which a copy of a current template never needs) and copies
# everything else, so no two benches share a file that either writes. The
# Windows tests run each on a bench of its own this way
# (scripts/on-wine-bench.sh), so that they can run side by side.

wine_bench_dir=""
wine_bench_xvfb_pid=""

wine_bench_step() {  # TEXT
    printf '%s %s\n' "$(date +%T.%3N)" "$1" >>"$wine_bench_dir/steps.log"
}

wine_bench_start() {
    local bench
    bench="$(mkdir -p "$1" && cd "$1" && pwd)"
    wine_bench_dir="$bench"
    mkdir -p "$bench/bin" "$bench/home"
    wine_bench_step "start"

    local real_wine
    real_wine="$(PATH="${PATH//$bench\/bin:/}" command -v wine)"
    if [[ "${WINE_BENCH_SOUND:-file}" == system ]]; then
        printf '#!/bin/bash\nexec %q "$@"\n' "$real_wine" >"$bench/bin/wine"
    else
        printf '#!/bin/bash\nHOME=%q exec %q "$@"\n' "$bench/home" "$real_wine" >"$bench/bin/wine"
    fi
    chmod +x "$bench/bin/wine"
    # Without the plug layer the file takes each stream's own format (16-bit,
    # 44100 Hz seen), and its samples could not be read back in one way.
    cat >"$bench/home/.asoundrc" <<EOF
pcm.!default {
    type plug
    slave {
        pcm "tavrin_sound_file"
        format FLOAT_LE
        rate 48000
        channels 2
    }
}
pcm.tavrin_sound_file {
    type file
    slave.pcm "null"
    file "$bench/sound.raw"
    format "raw"
}
EOF
    case ":$PATH:" in
        *":$bench/bin:"*) ;;
        *) export PATH="$bench/bin:$PATH" ;;
    esac
    export WINEPREFIX="$bench/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export TAVRIN_WINE_BENCH=1 TAVRIN_SOUND_FILE="$bench/sound.raw"
    # Wine reads and writes Unix file names in the locale's character set: in
    # the C locale a name outside ASCII cannot be opened. C.UTF-8 comes with
    # Debian's C library, so it is there on every machine.
    if [[ "$(locale charmap 2>/dev/null)" != UTF-8 ]]; then
        export LC_ALL=C.UTF-8
    fi

    if [[ "${WINE_BENCH_DISPLAY:-}" != keep || -z "${DISPLAY:-}" ]]; then
        local displayfile="$bench/xvfb.display"
        rm -f "$displayfile"
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >"$bench/xvfb.log" 2>&1 &
        wine_bench_xvfb_pid=$!
        local tries=0
        while [[ ! -s "$displayfile" ]]; do
            if ! kill -0 "$wine_bench_xvfb_pid" 2>/dev/null || ((++tries > 100)); then
                echo "wine-bench: Xvfb did not start (see $bench/xvfb.log)" >&2
                wine_bench_xvfb_pid=""
                return 1
            fi
            sleep 0.1
        done
        export DISPLAY=":$(head -n1 "$displayfile")"
        wine_bench_step "Xvfb $wine_bench_xvfb_pid on $DISPLAY"
    fi
    trap wine_bench_stop EXIT

    if [[ ! -f "$WINEPREFIX/.bench-ready" ]]; then
        rm -rf "$WINEPREFIX"
        if [[ -n "${WINE_BENCH_TEMPLATE:-}" ]]; then
            wine_bench_template "$WINE_BENCH_TEMPLATE" &&
                wine_bench_step "template ready" &&
                wine_bench_copy_prefix "$WINE_BENCH_TEMPLATE" "$WINEPREFIX" || return 1
        else
            wine wineboot -i >"$bench/wineboot.log" 2>&1 || {
                echo "wine-bench: wineboot failed (see $bench/wineboot.log)" >&2
                return 1
            }
            wineserver -w
        fi
        touch "$WINEPREFIX/.bench-ready"
        wine_bench_step "prefix ready"
    fi
    # A persistent wineserver and the prefix's own service processes, started
    # here with their output in a log: otherwise the first program run by a
    # test starts them holding that test's output pipe, and ctest waits on it.
    wineserver -p >>"$bench/wineserver.log" 2>&1
    wine_bench_step "wine server started"
    local desktop=0
    wine rundll32.exe user32.dll,GetDesktopWindow >>"$bench/wineserver.log" 2>&1 </dev/null || desktop=$?
    wine_bench_step "desktop started (status $desktop)"
    echo "wine-bench: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX"
}

wine_bench_stop() {
    if [[ -n "$wine_bench_dir" ]]; then
        WINEPREFIX="$wine_bench_dir/prefix" wineserver -k >/dev/null 2>&1 || true
        wine_bench_dir=""
    fi
    if [[ -n "$wine_bench_xvfb_pid" ]]; then
        kill "$wine_bench_xvfb_pid" 2>/dev/null || true
        wait "$wine_bench_xvfb_pid" 2>/dev/null || true
        wine_bench_xvfb_pid=""
    fi
}

# The Wine build the prefixes are made for, and the settings the template
# adds to wineboot's prefix: a template made by another build or with other
# settings is made again. Wine itself updates a prefix when its wine.inf
# changes; the wine server's file tells builds apart too.
wine_bench_template_settings="winebus-sdl-off"
wine_bench_wine_version() {
    local server
    server="$(command -v wineserver)" || return 1
    stat -L -c '%n %Y %s' "$server" /usr/share/wine/wine.inf 2>/dev/null | tr '\n' ' '
    echo "$wine_bench_template_settings"
}

# Makes the template prefix FOLDER/prefix with wineboot, unless it is there
# for this Wine already. Benches starting together wait on one lock while the
# first makes it. Runs under the bench's display and sound setup.
wine_bench_template() {  # FOLDER
    local template="$1" version lock
    mkdir -p "$template"
    template="$(cd "$template" && pwd)"
    version="$(wine_bench_wine_version)" || {
        echo "wine-bench: no wineserver on PATH" >&2
        return 1
    }
    exec {lock}>"$template/lock"
    flock "$lock"
    if [[ "$(cat "$template/prefix/.bench-template" 2>/dev/null)" != "$version" ]]; then
        rm -rf "$template/prefix" "$template/home"
        mkdir -p "$template/home"
        local real_wine
        real_wine="$(PATH="${PATH//$wine_bench_dir\/bin:/}" command -v wine)"
        if ! WINEPREFIX="$template/prefix" HOME="$template/home" "$real_wine" wineboot -i >"$template/wineboot.log" 2>&1 ||
            ! WINEPREFIX="$template/prefix" wineserver -w; then
            echo "wine-bench: wineboot failed (see $template/wineboot.log)" >&2
            exec {lock}>&-
            return 1
        fi
        # The HID bus driver polls for game controllers through SDL in every
        # prefix's device host, a few hundredths of a core each, and starting
        # it costs about half a second more: the tests use no controller.
        if ! WINEPREFIX="$template/prefix" HOME="$template/home" "$real_wine" reg add \
            'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f \
            >>"$template/wineboot.log" 2>&1 </dev/null || ! WINEPREFIX="$template/prefix" wineserver -w; then
            echo "wine-bench: cannot change the template's settings (see $template/wineboot.log)" >&2
            exec {lock}>&-
            return 1
        fi
        # wineboot linked the user folders (Desktop, Documents...) to the
        # home it ran with: relative links reach each copy's own home.
        local link
        while IFS= read -r -d '' link; do
            ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$(readlink "$link")")" "$link"
        done < <(find "$template/prefix" -type l -lname "$template/home*" -print0)
        printf '%s\n' "$version" >"$template/prefix/.bench-template"
    fi
    exec {lock}>&-
}

# Copies the template prefix of FOLDER to PREFIX (which must sit beside the
# bench's home, as the template's sits beside its own): program files linked,
# other files copied.
wine_bench_copy_prefix() {  # FOLDER PREFIX
    local template="$1/prefix" prefix="$2"
    local modules=(-iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx'
        -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.tlb' -o -iname '*.com'
        -o -iname '*.nls')
    {
        cp -al "$template" "$prefix" &&
            (cd "$template" && find . -type f ! \( "${modules[@]}" \) -print0) |
            (cd "$template" && xargs -0 -r cp -p --parents --remove-destination -t "$prefix") &&
            rm -f "$prefix/.bench-template"
    } || {
        echo "wine-bench: cannot copy the template prefix $template" >&2
        return 1
    }
}
