#pragma once
// Building QSX scripts in tests from listing text.
//
// The assembler of the script tools turns a listing back into script bytes: it
// reads, on each line, a four-digit hexadecimal address and then two-digit
// hexadecimal bytes, and ignores everything after the first token that is not
// a byte (opcode names, operands, comments). Lines that are empty, start with
// ';' or start with white space are skipped. Each address must equal the number
// of bytes assembled before it.
//
// Write a script by hand with its addresses:
//
//     const Bytes script = assembleListing(
//         "0000  09 12 34   VIDEOREF ref=0x3412\n"
//         "0003  0B         INPUTLOOPSTART\n"
//         "0004  0E 0A 00   HOTSPOT_LEFT target=0x000A\n"
//         "0007  13         INPUTLOOPEND\n"
//         "0008  2A         ENDSCRIPT\n");
//
// or let qsxScript number the lines for you (handy while a script is still
// changing; a line may carry a trailing comment after the bytes):
//
//     const Bytes script = qsxScript({
//         "09 12 34   VIDEOREF 0x3412",
//         "0B         INPUTLOOPSTART",
//         "0E 0A 00   HOTSPOT_LEFT -> 0x000A",
//         "13",
//         "2A",
//     });
//
// Operand layouts, by opcode: 16-bit values are little-endian; a variable
// operand is one byte when bit 7 of the opcode byte is set (e.g. 9F 05 is INC
// v[5]) and two bytes otherwise (1F 05 00); value lists end with the byte that
// has bit 7 set ('1' '2' '3'|0x80 is 31 32 B3); names end with 00. Errors of
// the assembler are thrown as std::runtime_error with its message.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::testing {

// Assembles listing text exactly as the script tools do.
std::vector<std::uint8_t> assembleListing(std::string_view text);

// Numbers lines of hexadecimal bytes into a listing: each line is written as
// "AAAA  " followed by the line, AAAA being the bytes counted so far.
std::string numberQsxLines(std::initializer_list<std::string_view> byteLines);

// assembleListing(numberQsxLines(byteLines)).
std::vector<std::uint8_t> qsxScript(std::initializer_list<std::string_view> byteLines);

}  // namespace tavrin::testing
