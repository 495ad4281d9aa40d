#!/usr/bin/env bash
# Command-line errors: the message lines on standard error and the exit code
# (-1 is 255 as the shell sees it).
. "$(dirname "$0")/lib.sh"
dir="$(test_dir)"
cp "$TAVRIN_EXE" "$dir/tavrin.exe"

hint="Use -h, --h, -help or --help for available commands."
# args | exit code | standard error
cases=(
    "foo|255|ERROR: Invalid option: foo\r\n$hint\r\n"
    "help|255|ERROR: Invalid option: help\r\n$hint\r\n"
    "--bogus|255|ERROR: Invalid option: --bogus\r\n$hint\r\n"
    "foo bar|1|ERROR: Too many arguments for foo. Use --help for usage.\r\n"
    "-c|1|ERROR: -c requires a file or song argument. Use --help for usage.\r\n"
    "--cursor|1|ERROR: -c requires a file or song argument. Use --help for usage.\r\n"
    "-rl|1|ERROR: -r requires a file or song argument. Use --help for usage.\r\n"
    "-v A B|1|ERROR: Too many arguments for -v. Use --help for usage.\r\n"
    "-p A raw video|1|ERROR: raw and video cannot be combined.\r\n"
    "-p A gif|1|ERROR: Unsupported -p option: gif. Use --help.\r\n"
    "-x A stop|1|ERROR: -x action must be play or extract.\r\n"
    "! now|1|ERROR: ! takes no arguments\r\n"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r args code expected <<<"$entry"
    # shellcheck disable=SC2086
    run_in "$dir" "$dir/tavrin.exe" $args
    expect_code "$code" "tavrin.exe $args"
    expect_text "$dir/err.txt" "$expected" "tavrin.exe $args (standard error)"
    [[ ! -s "$dir/out.txt" ]] || fail "tavrin.exe $args wrote to standard output"
done

# A tool that fails takes back the folders it made and left empty: on 1000
# bytes of garbage every cursor of -c fails, and no folder is left behind.
work="$dir/work"
mkdir -p "$work"
python3 -c 'import random, sys; random.seed(41); sys.stdout.buffer.write(random.randbytes(1000))' >"$work/GARB.HVB"
cd "$work"
before="$(find . -type d | sort)"
run_in "$dir" "$dir/tavrin.exe" -c GARB.HVB
expect_code 1 "tavrin.exe -c GARB.HVB"
[[ "$(tail -n 1 "$dir/err.txt")" == $'ERROR: One or more cursor extractions failed\r' ]] ||
    fail "tavrin.exe -c GARB.HVB: last error line $(tail -n 1 "$dir/err.txt" | tr -d '\r')"
[[ "$(grep -c '^FAILED: ' "$dir/err.txt")" == 9 ]] || fail "tavrin.exe -c GARB.HVB: not nine failed cursors"
after="$(find . -type d | sort)"
[[ "$after" == "$before" ]] ||
    fail "tavrin.exe -c GARB.HVB left folders: $(comm -13 <(echo "$before") <(echo "$after") | head -5 | tr '\n' ' ')"
finish
