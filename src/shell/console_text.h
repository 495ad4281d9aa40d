#pragma once
// Text helpers of the console: its UTF-8/UTF-16 conversions and the ASCII
// rules for trimming, upper-casing and archive names. Bytes are read as
// unsigned values, so text outside ASCII is never misread by the C library.

#include <string>
#include <string_view>

namespace tavrin {

// UTF-8 to UTF-16; text that is not valid UTF-8 becomes one unit per byte.
std::u16string consoleWiden(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string consoleNarrow(std::u16string_view text);

// Without leading and trailing space, tab, line feed, vertical tab, form
// feed and carriage return.
std::string trimWhitespace(std::string_view text);
// a-z become A-Z; every other byte stays.
std::string toUpperAscii(std::string_view text);
// Not empty, and only ASCII letters, digits, '_' and '-'.
bool isValidArchiveName(std::string_view name);

}  // namespace tavrin
