#include "script/qsx_opcodes.h"

#include <initializer_list>

#include <fmt/format.h>

namespace tavrin {
namespace {

using K = QsxOperandKind;
using R = QsxLengthRule;

constexpr QsxOperand operand(K kind, std::string_view name = {}) { return QsxOperand{kind, name}; }

constexpr QsxOpcodeInfo row(std::string_view name, R rule, std::uint8_t fixedBytes,
                            std::initializer_list<QsxOperand> operands) {
    QsxOpcodeInfo info{name, rule, fixedBytes, static_cast<std::uint8_t>(operands.size()), {}, false};
    std::size_t i = 0;
    for (const QsxOperand& o : operands) info.operands[i++] = o;
    return info;
}

constexpr QsxOpcodeInfo bare(std::string_view name) { return row(name, R::fixed, 0, {}); }

constexpr bool isExecuted(std::size_t opcode) {
    if (opcode > 0x4D) return false;
    if (opcode >= 0x0C && opcode <= 0x13) return false;  // input-loop instructions
    return opcode != 0x30 && opcode != 0x3B && opcode != 0x40;
}

constexpr std::array<QsxOpcodeInfo, 128> buildTable() {
    std::array<QsxOpcodeInfo, 128> t{};
    for (auto& e : t) e = bare({});
    const QsxOperand target = operand(K::target);
    const QsxOperand ref = operand(K::ref);
    const QsxOperand values = operand(K::values);
    t[0x00] = bare("NOP");
    t[0x01] = bare("RESERVED_01");
    t[0x02] = row("PLAYSONG", R::fixed, 2, {ref});
    t[0x03] = bare("FADEIN_NEXT_VIDEO");
    t[0x04] = bare("PALFADEOUT");
    t[0x05] = bare("FIRSTFRAME_NEXT_VIDEO");
    t[0x06] = bare("VIDEOFLAG6_ON");
    t[0x07] = bare("VIDEOFLAG7_ON");
    t[0x08] = row("SETBACKGROUNDSONG", R::fixed, 2, {ref});
    t[0x09] = row("VIDEOREF", R::fixed, 2, {ref});
    t[0x0A] = bare("VIDEOFLAG5_ON");
    t[0x0B] = bare("INPUTLOOPSTART");
    t[0x0C] = row("KEYACTION", R::fixed, 3, {operand(K::byte, "key"), target});
    t[0x0D] = row("HOTSPOT_RECT", R::fixed, 11,
                  {operand(K::word, "left"), operand(K::word, "top"), operand(K::word, "right"),
                   operand(K::word, "bottom"), target, operand(K::byte, "cursor")});
    t[0x0E] = row("HOTSPOT_LEFT", R::fixed, 2, {target});
    t[0x0F] = row("HOTSPOT_RIGHT", R::fixed, 2, {target});
    t[0x10] = row("HOTSPOT_CENTER", R::fixed, 2, {target});
    t[0x11] = row("HOTSPOT_CENTER_2", R::fixed, 2, {target});
    t[0x12] = row("HOTSPOT_CURRENT", R::fixed, 2, {target});
    t[0x13] = bare("INPUTLOOPEND");
    t[0x14] = row("RANDOM", R::varPlus, 1, {operand(K::var, "dst"), operand(K::byte, "max")});
    t[0x15] = row("JMP", R::fixed, 2, {target});
    t[0x16] = row("LOADSTRING", R::varValueList, 0, {operand(K::var, "dst"), values});
    t[0x17] = row("RET", R::fixed, 1, {operand(K::byte, "value")});
    t[0x18] = row("CALL", R::fixed, 2, {target});
    t[0x19] = row("SLEEP", R::fixed, 2, {operand(K::word, "ticks")});
    t[0x1A] = row("STRCMP_NE_JMP", R::varValueListTarget, 0, {operand(K::var, "start"), values, target});
    t[0x1B] = row("XOR_OBFUSCATE", R::varMaskBytes, 0, {operand(K::var, "start"), operand(K::xorBytes)});
    t[0x1C] = row("VIDEO_TRANSITION_REF", R::fixed, 2, {ref});
    t[0x1D] = row("SWAP", R::varPlus, 2, {operand(K::var, "dst"), operand(K::word, "src")});
    t[0x1E] = row("RESERVED_1E", R::fixed, 1, {operand(K::byte, "reserved")});
    t[0x1F] = row("INC", R::var, 0, {operand(K::var, "var")});
    t[0x20] = row("DEC", R::var, 0, {operand(K::var, "var")});
    t[0x21] = row("STRCMP_NE_JMP_INDIRECT", R::varValueListTarget, 0, {operand(K::var, "start"), values, target});
    t[0x22] = bare("COPY_BG_TO_FG");
    t[0x23] = row("STRCMP_EQ_JMP", R::varValueListTarget, 0, {operand(K::var, "start"), values, target});
    t[0x24] = row("MOV", R::varPlus, 2, {operand(K::var, "dst"), operand(K::word, "src")});
    t[0x25] = row("ADD", R::varPlus, 2, {operand(K::var, "dst"), operand(K::word, "src")});
    t[0x26] = row("VIDEO_NAME", R::escapedString, 0, {operand(K::name)});
    t[0x27] = row("VIDEO_TRANSITION_NAME", R::escapedString, 0, {operand(K::name)});
    t[0x28] = row("RESERVED_28", R::fixed, 2, {operand(K::word, "value")});
    t[0x29] = bare("STOP_OR_WAIT_MIDI");
    t[0x2A] = bare("ENDSCRIPT");
    t[0x2B] = bare("NOP_2B");
    t[0x2C] = row("SET_HOTSPOT_TOP", R::fixed, 3, {target, operand(K::byte, "cursor")});
    t[0x2D] = row("SET_HOTSPOT_BOTTOM", R::fixed, 3, {target, operand(K::byte, "cursor")});
    t[0x2E] = row("LOADGAME", R::var, 0, {operand(K::var, "var")});
    t[0x2F] = row("SAVEGAME", R::var, 0, {operand(K::var, "var")});
    t[0x30] = row("HOTSPOT_BOTTOM_4", R::fixed, 2, {target});
    t[0x31] = row("MIDI_CONTROL", R::fixed, 4, {operand(K::word, "value"), operand(K::word, "time")});
    t[0x32] = row("JNE_INDIRECT", R::varPlus, 4, {operand(K::var, "selector"), operand(K::word, "rhs"), target});
    t[0x33] = row("LOADSTRING_INDIRECT", R::varValueList, 0, {operand(K::var, "dst"), values});
    t[0x34] = row("CHAR_GREATER_JMP", R::varValueListTarget, 0, {operand(K::var, "start"), values, target});
    t[0x35] = bare("VIDEOFLAG7_OFF");
    t[0x36] = row("CHAR_LESS_JMP", R::varValueListTarget, 0, {operand(K::var, "start"), values, target});
    t[0x37] = row("COPY_RECT_TO_BG", R::fixed, 8,
                  {operand(K::word, "left"), operand(K::word, "top"), operand(K::word, "right"),
                   operand(K::word, "bottom")});
    t[0x38] = bare("RESTORESTACK");
    t[0x39] = row("GRID_SWAP", R::fourValueItems, 0,
                  {operand(K::token, "row1="), operand(K::token, "col1="), operand(K::token, "row2="),
                   operand(K::token, "col2=")});
    t[0x3A] = row("PRINTSTRING", R::valueList, 0, {values});
    t[0x3B] = row("HOTSPOT_SAVE_SLOT", R::fixed, 12,
                  {operand(K::byte, "slot"), operand(K::word, "left"), operand(K::word, "top"),
                   operand(K::word, "right"), operand(K::word, "bottom"), target, operand(K::byte, "cursor")});
    t[0x3C] = bare("CHECK_VALID_SAVES");
    t[0x3D] = bare("RESETVARS");
    t[0x3E] = row("MOD", R::varPlus, 1, {operand(K::var, "dst"), operand(K::byte, "divisor")});
    t[0x3F] = row("LOADSCRIPT", R::plainString, 0, {operand(K::filename)});
    t[0x40] = row("SET_VIDEO_ORIGIN", R::fixed, 4, {operand(K::dec, "x"), operand(K::dec, "y")});
    t[0x41] = row("SUB", R::varPlus, 2, {operand(K::var, "dst"), operand(K::word, "src")});
    t[0x42] = row("GAMELOGIC", R::fixed, 1, {operand(K::byte, "mode")});
    t[0x43] = row("RETURNSCRIPT", R::fixed, 1, {operand(K::byte, "value")});
    t[0x44] = row("SET_HOTSPOT_RIGHT", R::fixed, 2, {target});
    t[0x45] = row("SET_HOTSPOT_LEFT", R::fixed, 2, {target});
    t[0x46] = bare("RESOURCE_CONTEXT_SAVE");
    t[0x47] = bare("RESOURCE_CONTEXT_RESTORE");
    t[0x48] = row("SET_VDX_RATE_OVERRIDE", R::fixed, 1, {operand(K::byte, "value")});
    t[0x49] = bare("PALETTE_MERGE_ONCE");
    t[0x4A] = row("PCM_DRIVER_PARAM", R::fixed, 2, {operand(K::word, "value")});
    t[0x4B] = row("SET_VIDEO_MODE", R::fixed, 1, {operand(K::byte, "value")});
    t[0x4C] = bare("GETCD");
    t[0x4D] = row("PLAYCD", R::fixed, 1, {operand(K::byte, "value")});
    t[0x4E] = row("MUSICDELAY", R::fixed, 2, {operand(K::word, "value")});
    t[0x4F] = row("RESERVED_4F", R::fixed, 2, {operand(K::word, "value")});
    t[0x50] = row("RESERVED_50", R::fixed, 2, {operand(K::word, "value")});
    t[0x51] = row("SET_VIDEO_SKIP_CANDIDATE", R::fixed, 2, {operand(K::word, "value")});
    t[0x52] = row("COMMIT_OVERLAY", R::fixed, 1, {operand(K::byte, "value")});
    t[0x53] = row("HOTSPOT_OUTSIDE_RECT", R::fixed, 10,
                  {operand(K::word, "left"), operand(K::word, "top"), operand(K::word, "right"),
                   operand(K::word, "bottom"), target});
    t[0x54] = bare("NOP_54");
    t[0x55] = row("SET_SCRIPT_END_CANDIDATE", R::fixed, 2, {operand(K::word, "value")});
    t[0x56] = row("RESERVED_SOUND_SHAPE", R::fixed, 6,
                  {operand(K::ref32), operand(K::byte, "loops"), operand(K::byte, "mode")});
    t[0x57] = row("MASK_VIDEO_REF32", R::fixed, 4, {operand(K::ref32)});
    t[0x58] = row("MASK_VIDEO_NAME", R::escapedString, 0, {operand(K::name)});
    t[0x59] = row("CHECK_SOUND_OVERLAY_SHAPE", R::varPlus, 1, {operand(K::var, "dst"), operand(K::byte, "mode")});
    t[0x5A] = bare("UNSUPPORTED_ZKW");
    for (std::size_t i = 0; i < t.size(); ++i) t[i].executed = isExecuted(i);
    return t;
}

constexpr std::array<QsxOpcodeInfo, 128> opcodeTable = buildTable();

}  // namespace

const QsxOpcodeInfo& qsxOpcodeInfo(std::uint8_t opcode) { return opcodeTable[opcode & 0x7F]; }

std::string_view qsxOpcodeName(std::uint8_t opcode) { return opcodeTable[opcode & 0x7F].name; }

std::optional<std::uint8_t> qsxOpcodeByName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < qsxNamedOpcodeCount; ++i) {
        if (opcodeTable[i].name == name) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

QsxSkip skipValueItem(std::span<const std::uint8_t> script, std::uint32_t position) {
    const std::size_t size = script.size();
    if (position >= size) return QsxSkip{static_cast<std::uint32_t>(size), std::nullopt};
    const std::uint8_t b = script[position];
    if ((b & 0x7F) == '#' && std::size_t{position} + 1 < size) {
        return QsxSkip{position + 2, script[position + 1]};
    }
    return QsxSkip{position + 1, b};
}

std::uint32_t skipValueList(std::span<const std::uint8_t> script, std::uint32_t position) {
    std::uint32_t p = position;
    while (p < script.size()) {
        QsxSkip item;
        if ((script[p] & 0x7F) == '|') {
            item = skipValueItem(script, p + 1);
            item = skipValueItem(script, item.position);
        } else {
            item = skipValueItem(script, p);
        }
        p = item.position;
        // A '|' at the very end reads no column: nothing new decides, so the
        // list runs on to the end of the script.
        if (item.decidingByte && (*item.decidingByte & 0x80) != 0) break;
    }
    return p;
}

std::uint32_t skipString(std::span<const std::uint8_t> script, std::uint32_t position, bool escapes) {
    std::uint32_t p = position;
    const std::size_t size = script.size();
    while (p < size) {
        const std::uint8_t ch = script[p];
        if (ch == 0) return p + 1;
        if (escapes && ch == '#' && std::size_t{p} + 1 < size) {
            p += 2;
            continue;
        }
        p += 1;
        if (escapes && ch == '|') {
            p = skipValueItem(script, p).position;
            p = skipValueItem(script, p).position;
        }
    }
    return static_cast<std::uint32_t>(size);
}

std::optional<std::uint32_t> instructionEnd(std::span<const std::uint8_t> script, std::uint32_t address) {
    const std::size_t size = script.size();
    if (address >= size) return std::nullopt;
    const std::uint8_t opcodeByte = script[address];
    const QsxOpcodeInfo& info = qsxOpcodeInfo(opcodeByte);
    const std::uint32_t w = static_cast<std::uint32_t>(qsxOperandWidth(opcodeByte));
    const std::uint32_t c = address + 1;
    // Fixed operand lengths must fit completely behind the opcode byte.
    auto fixedEnd = [&](std::uint32_t length) -> std::optional<std::uint32_t> {
        if (std::size_t{c} + length > size) return std::nullopt;
        return c + length;
    };
    switch (info.lengthRule) {
    case R::fixed:
        return fixedEnd(info.fixedBytes);
    case R::var:
        return fixedEnd(w);
    case R::varPlus:
        return fixedEnd(w + info.fixedBytes);
    case R::varValueList:
        return skipValueList(script, c + w);
    case R::valueList:
        return skipValueList(script, c);
    case R::varValueListTarget: {
        const std::uint32_t listEnd = skipValueList(script, c + w);
        if (std::size_t{listEnd} + 2 > size) return std::nullopt;
        return listEnd + 2;
    }
    case R::fourValueItems: {
        std::uint32_t p = c;
        for (int i = 0; i < 4; ++i) p = skipValueItem(script, p).position;
        return p;
    }
    case R::varMaskBytes: {
        std::uint32_t p = c + w;
        while (p < size) {
            const std::uint8_t b = script[p++];
            if ((b & 0x80) != 0) break;
        }
        return p;
    }
    case R::escapedString:
        return skipString(script, c, true);
    case R::plainString:
        return skipString(script, c, false);
    }
    return std::nullopt;
}

std::string formatBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text.push_back(' ');
        fmt::format_to(std::back_inserter(text), "{:02X}", bytes[i]);
    }
    return text;
}

}  // namespace tavrin
