#!/usr/bin/env bash
# Configures (and builds) the Windows build of this work tree in one command:
#
#   scripts/configure-windows.sh [BUILD_DIR] [extra cmake -D options]
#   cmake --build build/windows -j3
#
# BUILD_DIR defaults to build/windows inside the work tree. It runs
# scripts/setup.sh first (host packages, cross-compiled libraries; instant
# when they are there). To run a built program under Wine with a private
# prefix and display, source scripts/wine-bench.sh (see its header).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
"$here/setup.sh"
build_dir="${1:-$tavrin_root/build/windows}"
shift || true
tavrin_configure_windows "$build_dir" "$@"
