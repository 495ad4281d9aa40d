#!/usr/bin/env bash
# The version rules of cmake/version.cmake: which texts can be the program's
# version, the version block's fixed numbers (a number above 65535 is stored
# as 65535), and the header the resources are compiled with.
set -uo pipefail
source_dir="$1"
module="$source_dir/cmake/version.cmake"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# version | fixed numbers
accepted=(
    "1.0.20261120.6|1,0,65535,6"
    "1.0.20261215.1|1,0,65535,1"
    "0.0.0.0|0,0,0,0"
    "65535.65536.99999.100000|65535,65535,65535,65535"
    "4294967295.1.2.3|65535,1,2,3"
    "12.345.6789.10|12,345,6789,10"
)
for entry in "${accepted[@]}"; do
    IFS='|' read -r version fixed <<<"$entry"
    output="$(cmake -D TAVRIN_VERSION="$version" -P "$module" 2>&1)"
    status=$?
    ((status == 0)) || fail "$version refused: $output"
    [[ "$output" == "$fixed" ]] || fail "$version: fixed numbers \"$output\", expected $fixed"
done

# version | reason in the error
refused=(
    "1.2.3|is not four numbers"
    "1.2.3.4.5|is not four numbers"
    "1..3.4|is not four numbers"
    "v1.2.3.4|is not four numbers"
    "1.2.3.-4|is not four numbers"
    "1.2.3.x|is not four numbers"
    "01.2.3.4|has a number with a leading zero (01)"
    "1.2.3.08|has a number with a leading zero (08)"
    "1.2.3.4294967296|has a number above 4294967295 (4294967296)"
    "1.2.99999999999.4|has a number above 4294967295 (99999999999)"
)
for entry in "${refused[@]}"; do
    IFS='|' read -r version reason <<<"$entry"
    output="$(cmake -D TAVRIN_VERSION="$version" -P "$module" 2>&1)"
    status=$?
    ((status != 0)) || fail "$version accepted: $output"
    # CMake wraps long messages; compare with the line breaks taken out.
    flat="$(tr -s ' \n' ' ' <<<"$output")"
    [[ "$flat" == *"The version \"$version\" $reason"* ]] || fail "$version: expected \"$reason\" in: $output"
done

# Texts that cannot come through -D (which trims them), checked in a script.
cat >"$work/inner.cmake" <<EOF
include("$module")
foreach(version "1.2.3.4 " " 1.2.3.4" "1.2 .3.4" "")
  tavrin_version_error("\${version}" reason)
  if(NOT reason MATCHES "is not four numbers")
    message(FATAL_ERROR "accepted [\${version}]")
  endif()
endforeach()
EOF
output="$(cmake -P "$work/inner.cmake" 2>&1)" || fail "spaces: $output"

# The header the resource compiler reads.
cat >"$work/header.cmake" <<EOF
include("$module")
tavrin_write_version_header(2.0.70000.3 "$work/version.h")
EOF
if output="$(cmake -P "$work/header.cmake" 2>&1)"; then
    grep -qx '#define TAVRIN_VERSION_COMMA 2,0,65535,3' "$work/version.h" || fail "header: $(cat "$work/version.h")"
    grep -qx '#define TAVRIN_VERSION_STR "2.0.70000.3"' "$work/version.h" || fail "header: $(cat "$work/version.h")"
else
    fail "header not written: $output"
fi

((failures == 0)) || exit 1
echo "all checks passed"
