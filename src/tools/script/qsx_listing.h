#pragma once
// The text form of a script analysis, and the assembler that reads an edited
// listing back into script bytes.
//
// A listing is a three-line header and one line per instruction:
//   "AAAA  BB BB ..                              NAME                          operands[ ; rect=(l,t)-(r,b), cursor=c]"
// Every line ends with CR LF. The assembler reads only the address column and
// the byte column, so a script is changed by editing bytes; names, operands
// and comments are for the reader.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/script/qsx_analyser.h"

namespace tavrin {

std::string writeQsxListing(const QsxAnalysis& analysis);

// Writes the listing through a temporary file that then replaces the
// destination, so a failed write leaves the old file intact. Throws
// "Cannot create " / "Cannot write " followed by the path.
void writeQsxListingFile(const QsxAnalysis& analysis, const std::filesystem::path& destination);

// Writes assembled script bytes the same way: a ".tmp" file beside the
// destination, flushed and then moved over it. Throws "Cannot create " /
// "Cannot write " followed by the path; the destination is then untouched.
void writeQsxScriptFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& destination);

// Assembles listing text (UTF-8) into script bytes. Throws std::runtime_error
// with the final message on the first bad line; nothing is returned then.
std::vector<std::uint8_t> assembleQsxListing(std::string_view text);

}  // namespace tavrin
