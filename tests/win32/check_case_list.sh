#!/usr/bin/env bash
# Checks that every case of a Windows gtest program is run by one of the
# tests registered for it: the build finds the cases by reading the sources,
# and a case written in a form it does not read would otherwise never run.
#
#   check_case_list.sh TESTS_EXE LIST_FILE
#
# LIST_FILE holds the registered gtest filters, one a line (the build writes
# it), and after a line "exclude" the cases that are meant not to run alone
# (a helper that runs only as a child process). Disabled cases run through
# their own tests and are not looked at.
set -uo pipefail
exe="$1" list="$2"
wine "$exe" --gtest_list_tests >"$list.cases" 2>"$list.err" || {
    cat "$list.err"
    echo "FAIL: $exe --gtest_list_tests failed"
    exit 1
}
python3 - "$list.cases" "$list" <<'PY'
import fnmatch, sys
cases, suite = [], None
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    line = line.rstrip('\r\n')
    if not line.strip():
        continue
    if not line.startswith(' '):
        suite = line.split('#')[0].strip()
    else:
        cases.append(suite + line.split('#')[0].strip())
filters, excluded, into = [], [], None
for line in open(sys.argv[2], encoding='utf-8'):
    line = line.strip()
    if line == 'exclude':
        into = excluded
    elif line:
        (filters if into is None else excluded).append(line)
if not cases:
    sys.exit('FAIL: the program lists no cases')
missing = [case for case in cases
           if 'DISABLED_' not in case and case not in excluded
           and not any(fnmatch.fnmatchcase(case, f) for f in filters)]
for case in missing:
    print(f'FAIL: {case} is run by no registered test')
print(f'{len(cases)} cases listed, {len(filters)} registered filters')
sys.exit(1 if missing else 0)
PY
