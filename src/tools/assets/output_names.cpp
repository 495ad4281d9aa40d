#include "tools/assets/output_names.h"

#include <array>

#include "core/ascii.h"

namespace tavrin {
namespace {

bool isDeviceName(std::string_view name) {
    // Windows looks at the part before the first dot, trailing spaces
    // removed: "nul.txt" and "CON .vdx" are devices too.
    std::string base = asciiLower(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static constexpr std::array<std::string_view, 6> plain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (std::string_view device : plain) {
        if (base == device) return true;
    }
    if (base.size() >= 4 && (base.starts_with("com") || base.starts_with("lpt"))) {
        const std::string_view digit = std::string_view(base).substr(3);
        if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
        // Superscript one, two and three in UTF-8 count as digits here.
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
    }
    return false;
}

}  // namespace

bool isSafeOutputName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
            c == '?' || c == '*') {
            return false;
        }
    }
    return !isDeviceName(name);
}

std::string OutputNameSet::claim(const std::string& stem) {
    std::string candidate = stem;
    for (int n = 2; used_.contains(asciiLower(candidate)); ++n) candidate = stem + "_" + std::to_string(n);
    used_.insert(asciiLower(candidate));
    return candidate;
}

}  // namespace tavrin
