#pragma once
// File names that come from archive data (index entry names) become files in
// an output folder; these checks keep such a name from leaving the folder,
// naming a device, or quietly replacing another output of the same run.

#include <set>
#include <string>
#include <string_view>

namespace tavrin {

// True when `name` is usable as one file name inside a folder on Windows and
// POSIX alike: not empty, not "." or "..", no path separator or drive colon,
// no character Windows refuses in names, and not a device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$), which Windows opens as the
// device whatever extension follows.
bool isSafeOutputName(std::string_view name);

// Output names already used by one run, compared without regard to ASCII
// case (Windows file names are case-insensitive).
class OutputNameSet {
public:
    // `stem` when it is still free, else the first free "stem_2", "stem_3",
    // ... The returned name is recorded as used.
    std::string claim(const std::string& stem);

private:
    std::set<std::string> used_;  // lower-cased
};

}  // namespace tavrin
