#include "support/qsx_script_builder.h"

namespace tavrin::test {

QsxScriptBuilder& QsxScriptBuilder::raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

QsxScriptBuilder& QsxScriptBuilder::byte(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

QsxScriptBuilder& QsxScriptBuilder::word(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

QsxScriptBuilder& QsxScriptBuilder::text(std::string_view chars) {
    for (char c : chars) bytes_.push_back(static_cast<std::uint8_t>(c));
    bytes_.push_back(0);
    return *this;
}

QsxScriptBuilder& QsxScriptBuilder::values(std::string_view chars) {
    for (char c : chars) bytes_.push_back(static_cast<std::uint8_t>(c));
    if (!chars.empty()) bytes_.back() |= 0x80;
    return *this;
}

QsxScriptBuilder& QsxScriptBuilder::op(std::uint8_t opcode) { return byte(opcode); }

QsxScriptBuilder& QsxScriptBuilder::opVar(std::uint8_t opcode, std::uint16_t variable, bool wide) {
    if (!wide && variable < 256) return byte(static_cast<std::uint8_t>(opcode | 0x80)).byte(static_cast<std::uint8_t>(variable));
    return byte(static_cast<std::uint8_t>(opcode & 0x7F)).word(variable);
}

QsxScriptBuilder& QsxScriptBuilder::opWord(std::uint8_t opcode, std::uint16_t value) { return byte(opcode).word(value); }

QsxScriptBuilder& QsxScriptBuilder::opByte(std::uint8_t opcode, std::uint8_t value) { return byte(opcode).byte(value); }

QsxScriptBuilder& QsxScriptBuilder::varVar(std::uint8_t opcode, std::uint16_t dst, std::uint16_t src, bool wide) {
    return opVar(opcode, dst, wide).word(src);
}

QsxScriptBuilder& QsxScriptBuilder::loadString(std::uint16_t dst, std::string_view list, bool wide) {
    return opVar(0x16, dst, wide).values(list);
}

std::uint16_t QsxScriptBuilder::listJump(std::uint8_t opcode, std::uint16_t variable, std::string_view list,
                                         std::uint16_t target, bool wide) {
    opVar(opcode, variable, wide).values(list);
    const std::uint16_t at = here();
    word(target);
    return at;
}

void QsxScriptBuilder::patchWord(std::uint16_t at, std::uint16_t value) {
    bytes_.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    bytes_.at(at + 1u) = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace tavrin::test
