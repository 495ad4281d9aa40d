#!/usr/bin/env bash
# tavrin.exe itself: 64-bit console program, linked statically (it imports
# only DLLs that come with Windows), with its resources: the version block,
# the icon, the manifest and the dialog and data entries.
. "$(dirname "$0")/lib.sh"
dir="$(test_dir)"
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres

"$objdump" -p "$TAVRIN_EXE" >"$dir/headers.txt"
grep -q '^Magic[[:space:]]*020b' "$dir/headers.txt" || fail "not a PE32+ image"
grep -q 'file format pei-x86-64' "$dir/headers.txt" || fail "not an x86-64 image"
grep -q '^Subsystem[[:space:]]*00000003' "$dir/headers.txt" || fail "not a console program"

# Every imported DLL must be one the system provides (Wine's system32 holds
# them too, API sets aside); a runtime DLL such as libstdc++-6.dll or zlib1.dll is not.
system32="${WINEPREFIX:?}/drive_c/windows/system32"
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' "$dir/headers.txt")"
[[ -n "$imports" ]] || fail "no imports found"
for dll in $imports; do
    lower="${dll,,}"
    [[ "$lower" == lib* || "$lower" == zlib* ]] && fail "imports the library DLL $dll"
    # An API set name (api-ms-win-core-*) is no file: the system's loader maps
    # it to the system DLL that implements it (Wine's does so too).
    [[ "$lower" == api-ms-win-core-*.dll ]] && continue
    [[ -e "$system32/$lower" ]] || fail "imports $dll, which is not a system DLL"
done

"$windres" -J coff -O rc -i "$TAVRIN_EXE" -o "$dir/resources.rc" 2>"$dir/windres.err" || fail "cannot read resources"
grep -qF "VALUE \"FileVersion\", \"$TAVRIN_VERSION\"" "$dir/resources.rc" || fail "FileVersion string"
grep -qF "VALUE \"ProductVersion\", \"$TAVRIN_VERSION\"" "$dir/resources.rc" || fail "ProductVersion string"
# The fixed numbers hold 16 bits each: a larger number is stored as 65535.
fixed="$(python3 -c 'import sys; print(", ".join(str(min(int(n), 65535)) for n in sys.argv[1].split(".")))' "$TAVRIN_VERSION")"
grep -qF "FILEVERSION $fixed" "$dir/resources.rc" || fail "fixed file version"
grep -q '^102 14 /\* RT_GROUP_ICON \*/' "$dir/resources.rc" || fail "icon 102"
grep -q 'RT_MANIFEST' "$dir/resources.rc" || fail "manifest"
for dialog in 101 104 105; do
    grep -q "^$dialog DIALOGEX" "$dir/resources.rc" || fail "dialog $dialog"
done
for data in 201 202; do
    grep -q "^$data RCDATA" "$dir/resources.rc" || fail "RCDATA $data"
done
finish
