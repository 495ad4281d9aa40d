#pragma once
// A tiny test-side writer of QSX byte scripts: instructions are appended by
// opcode with their operand bytes, and jump targets can be patched once the
// address they point to is known.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tavrin::test {

class QsxScriptBuilder {
public:
    std::uint16_t here() const { return static_cast<std::uint16_t>(bytes_.size()); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Raw bytes.
    QsxScriptBuilder& raw(std::initializer_list<std::uint8_t> bytes);
    QsxScriptBuilder& byte(std::uint8_t value);
    QsxScriptBuilder& word(std::uint16_t value);
    // A NUL-ended string.
    QsxScriptBuilder& text(std::string_view chars);
    // A value list: the characters as written, bit 7 set on the last one.
    QsxScriptBuilder& values(std::string_view chars);

    // An opcode without operands.
    QsxScriptBuilder& op(std::uint8_t opcode);
    // An opcode with a variable operand: the 1-byte form (bit 7 set) for
    // indices below 256 unless `wide`, else the 16-bit form.
    QsxScriptBuilder& opVar(std::uint8_t opcode, std::uint16_t variable, bool wide = false);
    // Opcode with one 16-bit operand (references, targets, ticks).
    QsxScriptBuilder& opWord(std::uint8_t opcode, std::uint16_t value);
    // Opcode with one byte operand.
    QsxScriptBuilder& opByte(std::uint8_t opcode, std::uint8_t value);

    // Common instructions.
    QsxScriptBuilder& inputLoop() { return op(0x0B); }
    QsxScriptBuilder& end() { return op(0x2A); }
    QsxScriptBuilder& jmp(std::uint16_t target) { return opWord(0x15, target); }
    QsxScriptBuilder& call(std::uint16_t target) { return opWord(0x18, target); }
    QsxScriptBuilder& ret(std::uint8_t value) { return opByte(0x17, value); }
    QsxScriptBuilder& videoRef(std::uint16_t reference) { return opWord(0x09, reference); }
    // V A forms (MOV, ADD, SUB, SWAP).
    QsxScriptBuilder& varVar(std::uint8_t opcode, std::uint16_t dst, std::uint16_t src, bool wide = false);
    // LOADSTRING V L.
    QsxScriptBuilder& loadString(std::uint16_t dst, std::string_view list, bool wide = false);
    // A value-list jump V L T; returns the address of T for patching.
    std::uint16_t listJump(std::uint8_t opcode, std::uint16_t variable, std::string_view list, std::uint16_t target,
                           bool wide = false);

    // Overwrites a 16-bit value written earlier.
    void patchWord(std::uint16_t at, std::uint16_t value);

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace tavrin::test
