#pragma once
// Letter case of ASCII text, A-Z and a-z only, whatever the C library's locale
// says: names in the game's files and on the command line compare this way.

#include <string>
#include <string_view>

namespace tavrin {

inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

inline std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace tavrin
