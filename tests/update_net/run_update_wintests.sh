#!/usr/bin/env bash
# Runs the updater's Windows tests (a gtest program) under Wine inside the
# private network of net_lib.sh, with the scripted server answering as the
# release service:
#
#   run_update_wintests.sh TESTS_EXE TAVRIN_EXE STUB_EXE WORK_DIR [gtest arguments]
#
# STUB_EXE is a small executable carrying the FileVersion 1.0.20261121.0.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/net_lib.sh"
update_net_enter "$0" "$@"

tests="$(realpath "$1")" tavrin="$(realpath "$2")" stub="$(realpath "$3")" work="$(realpath -m "$4")"
shift 4
winpath() { local p; p="$(realpath -m "$1")"; echo "Z:${p//\//\\}"; }

rm -rf "$work"
mkdir -p "$work"
update_net_start "$work"
trap update_net_stop EXIT

# A folder the program may not write to, holding an executable.
mkdir -p "$work/readonly"
cp "$tavrin" "$work/readonly/tavrin.exe"
mount --bind "$work/readonly" "$work/readonly"
mount -o remount,bind,ro "$work/readonly"

export TAVRIN_UPDATE_SERVER_DIR="$(winpath "$work/server")"
export TAVRIN_UPDATE_WORK="$(winpath "$work")"
export TAVRIN_UPDATE_TAVRIN="$(winpath "$tavrin")"
export TAVRIN_UPDATE_STUB="$(winpath "$stub")"
export TAVRIN_UPDATE_READONLY="$(winpath "$work/readonly")"
cd "$work"
set +e
wine "$tests" "$@"
code=$?
set -e
# A passing run leaves nothing behind: the folder holds copies of tavrin.exe
# and the private Wine profile. A failing one is kept for a look.
if ((code == 0)) && [[ "${TAVRIN_KEEP_TEST_TMP:-0}" != 1 ]]; then
    # The servers end and the Wine profile's overlay goes (update_net_stop),
    # then the read-only folder's own mount: removing the folder touches
    # neither the bench's profile nor a read-only file system.
    update_net_stop
    cd /
    umount "$work/readonly" 2>/dev/null || true
    if ! findmnt -rn -o TARGET | grep -q "^$work/"; then
        rm -rf "$work"
    fi
fi
exit "$code"
