#pragma once
// Strict conversions between the UTF-8 of the release service and the
// UTF-16 of the Windows calls. UTF-16 texts are char16_t strings, so the
// portable code behaves the same wherever it is built.

#include <string>
#include <string_view>

namespace tavrin {

// Throws "Invalid UTF-8 in update metadata." for anything that is not
// well-formed UTF-8 (overlong forms, surrogates, values past U+10FFFF,
// truncated sequences). An empty text gives an empty text.
std::u16string utf8ToWide(std::string_view text);

// Throws "Invalid Unicode update path." for an unpaired surrogate.
std::string wideToUtf8(std::u16string_view text);

// The ASCII digits of an unsigned number as UTF-16.
std::u16string decimalWide(unsigned long long value);

}  // namespace tavrin
