#!/usr/bin/env bash
# Help options print the usage text (and one more line feed) on standard
# output and exit 0, before anything else happens.
. "$(dirname "$0")/lib.sh"
dir="$(test_dir)"
usage="$TAVRIN_SOURCE_DIR/tests/blackbox/expected/usage.txt"

for args in "--help" "-h" "--h" "-help" "-c FILE -h" "-x SONG --help"; do
    # shellcheck disable=SC2086
    run_in "$dir" "$TAVRIN_EXE" $args
    expect_code 0 "tavrin.exe $args"
    expect_crlf_file "$dir/out.txt" "$usage" "tavrin.exe $args (standard output)"
    [[ ! -s "$dir/err.txt" ]] || fail "tavrin.exe $args wrote to standard error"
done

# Help is answered before the configuration is loaded: no config.json appears
# beside a copy of the program.
cp "$TAVRIN_EXE" "$dir/tavrin.exe"
run_in "$dir" "$dir/tavrin.exe" -c FILE -h
expect_code 0 "copy: tavrin.exe -c FILE -h"
[[ ! -e "$dir/config.json" ]] || fail "help created config.json"
finish
