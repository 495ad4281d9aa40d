#pragma once
// The QSX instruction set as data: every opcode's name, its operands in reading
// order and the rule that gives the instruction's length. The interpreter, the
// input-loop scanner, the analyser and the assembler all read this one table,
// so an instruction is the same size wherever it is decoded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// Script addresses are 16 bits wide wherever a script stores them, return
// addresses included, and a return address may point just behind the last
// byte; so a script holds at most 0xFFFF bytes.
inline constexpr std::size_t qsxMaxScriptSize = 0xFFFF;

// XOR_OBFUSCATE changes only bits 0-3 and 6 of each variable.
inline constexpr std::uint8_t qsxXorOperandMask = 0x4F;

// Number of opcodes with a name (0x00-0x5A); 0x5B-0x7F are unnamed.
inline constexpr std::size_t qsxNamedOpcodeCount = 91;

// How the length of an instruction follows from its first byte. `w` is the
// width of the variable operand: 1 when bit 7 of the opcode byte is set, else 2.
enum class QsxLengthRule : std::uint8_t {
    fixed,              // `fixedBytes` operand bytes
    var,                // w
    varPlus,            // w + `fixedBytes`
    varValueList,       // w, then a value list
    valueList,          // a value list
    varValueListTarget, // w, then a value list, then a 16-bit jump target
    fourValueItems,     // four value items
    varMaskBytes,       // w, then bytes up to and including the first with bit 7 set
    escapedString,      // a NUL-ended name with '#' and '|' escapes
    plainString,        // a plain NUL-ended file name
};

// Operand kinds in reading order, as the analyser prints them.
enum class QsxOperandKind : std::uint8_t {
    byte,     // one byte
    word,     // 16-bit little-endian value
    dec,      // 16-bit little-endian coordinate, printed in decimal
    var,      // variable index: 1 byte with the width bit set, else 2
    target,   // 16-bit jump target
    ref,      // 16-bit resource reference
    ref32,    // two 16-bit words, low half first
    values,   // value list ended by a byte with bit 7 set
    xorBytes, // masked bytes up to and including the first with bit 7 set
    name,     // NUL-ended string with '#' and '|' substitutions
    filename, // NUL-ended string without substitutions
    token,    // one value token without the grid form
};

struct QsxOperand {
    QsxOperandKind kind;
    std::string_view name;  // the printed operand name ("dst", "key", "row1=", "x", ...); empty for kinds without one
};

struct QsxOpcodeInfo {
    std::string_view name;            // empty for the unnamed opcodes 0x5B-0x7F
    QsxLengthRule lengthRule;
    std::uint8_t fixedBytes;          // for `fixed` and `varPlus`
    std::uint8_t operandCount;
    std::array<QsxOperand, 7> operands;
    bool executed;                    // the interpreter runs it (else it ends the run as not implemented)
};

// Opcodes that the input-loop scanner, the hotspot reader and the analyser
// look for by number.
namespace qsxop {
inline constexpr std::uint8_t inputLoopStart = 0x0B;
inline constexpr std::uint8_t keyAction = 0x0C;
inline constexpr std::uint8_t hotspotRect = 0x0D;
inline constexpr std::uint8_t inputLoopEnd = 0x13;
inline constexpr std::uint8_t jmp = 0x15;
inline constexpr std::uint8_t ret = 0x17;
inline constexpr std::uint8_t strcmpNeJmp = 0x1A;
inline constexpr std::uint8_t strcmpEqJmp = 0x23;
inline constexpr std::uint8_t endScript = 0x2A;
inline constexpr std::uint8_t setHotspotTop = 0x2C;
inline constexpr std::uint8_t setHotspotBottom = 0x2D;
inline constexpr std::uint8_t charGreaterJmp = 0x34;
inline constexpr std::uint8_t charLessJmp = 0x36;
inline constexpr std::uint8_t hotspotSaveSlot = 0x3B;
inline constexpr std::uint8_t returnScript = 0x43;
inline constexpr std::uint8_t setHotspotRight = 0x44;
inline constexpr std::uint8_t setHotspotLeft = 0x45;
inline constexpr std::uint8_t hotspotOutsideRect = 0x53;
}  // namespace qsxop

// The entry of an opcode (the low 7 bits of `opcode` are used).
const QsxOpcodeInfo& qsxOpcodeInfo(std::uint8_t opcode);

// The name of an opcode, or an empty view for 0x5B-0x7F.
std::string_view qsxOpcodeName(std::uint8_t opcode);

// The opcode with this exact name, if any.
std::optional<std::uint8_t> qsxOpcodeByName(std::string_view name);

// Width of the variable operand selected by an opcode byte.
constexpr int qsxOperandWidth(std::uint8_t opcodeByte) { return (opcodeByte & 0x80) != 0 ? 1 : 2; }

// Address just behind the instruction at `address`, or nothing when the
// instruction cannot be complete inside the script. Value lists and strings
// without their terminator run to the end of the script (and the caller's
// bound test decides); fixed-size operands that do not fit give nothing.
std::optional<std::uint32_t> instructionEnd(std::span<const std::uint8_t> script, std::uint32_t address);

// Operand skipping. A value item is one byte, or two when its first byte with
// bit 7 cleared is '#' and a second byte exists; its last byte decides (bit 7
// marks the end of a list). At or beyond the end these return the end.
struct QsxSkip {
    std::uint32_t position;
    std::optional<std::uint8_t> decidingByte;  // nothing when no byte was read
};
QsxSkip skipValueItem(std::span<const std::uint8_t> script, std::uint32_t position);
std::uint32_t skipValueList(std::span<const std::uint8_t> script, std::uint32_t position);
std::uint32_t skipString(std::span<const std::uint8_t> script, std::uint32_t position, bool escapes);

// Two upper-case hex digits per byte, separated by single spaces.
std::string formatBytes(std::span<const std::uint8_t> bytes);

}  // namespace tavrin
