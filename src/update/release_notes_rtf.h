#pragma once
// A release as one RTF document for a rich-edit control: title, facts, the
// notes converted from their Markdown-like text, the assets and the download.
// The output is 7-bit ASCII; everything else is written as \uN? escapes of
// its UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/release_query.h"

namespace tavrin {

// Throws "Invalid UTF-8 in update metadata." when a text of the release is
// not valid UTF-8.
std::string releaseNotesRtf(const Release& release);

// What the stream callback reads from: the rest of the document.
struct RtfStreamCookie {
    const char* data = nullptr;
    std::size_t remaining = 0;
};

// The rich-edit stream-in callback's work: copies min(remaining, capacity)
// bytes, advances the view, stores the count in `written` and returns 0.
std::uint32_t releaseNotesStreamIn(std::uintptr_t cookie, std::uint8_t* buffer, std::int32_t capacity,
                                   std::int32_t* written);

void rtfEscapeUnit(std::string& out, char16_t unit);
void appendRtfEscaped(std::string& out, std::u16string_view text);
void inlineMarkupToRtf(std::string& out, std::u16string_view line);
std::u16string htmlAttribute(std::u16string_view tag, std::u16string_view name);

}  // namespace tavrin
