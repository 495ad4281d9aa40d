// The instruction set: what each opcode does to the runtime. Operands are
// fetched and tested before any state changes unless noted; every failure is
// an error text that ends the run.

#include <algorithm>
#include <string>

#include "core/log.h"
#include "script/qsx_opcodes.h"
#include "script/qsx_operands.h"
#include "script/qsx_files.h"
#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

// RANDOM keeps drawing until a draw fits its bound. Some odd seeds sit on a
// cycle of seven states whose low four bits are never below 3, so a bound of
// 0, 1 or 2 would never be met; the draws are therefore capped and past the
// cap the last draw is folded into the range. Every other seed meets any bound
// within 260 draws, far below the cap.
constexpr int randomDrawLimit = 4096;

std::string atAddress(std::string_view text, std::uint32_t address) {
    return fmt::format("{} at 0x{:04X}", text, address);
}

}  // namespace

Result<QsxRuntime::Outcome> QsxRuntime::executeInstruction(const Instruction& ins) {
    const std::uint32_t a = ins.address;
    const std::uint32_t operand = a + 1;                   // first operand byte
    const std::uint32_t afterVar = operand + static_cast<std::uint32_t>(ins.width);
    const Outcome next{Flow::next, 0};
    auto jump = [](std::uint32_t target) { return Outcome{Flow::jump, target}; };
    auto branch = [&](bool taken) { return taken ? jump(readWord(ins.next - 2)) : next; };
    auto fail = [&](std::string_view text) { return Result<Outcome>(makeError(atAddress(text, a))); };

    switch (ins.opcode) {
    // --- stopping a run ---
    case 0x0B:  // INPUTLOOPSTART
        activeLoop_ = static_cast<std::uint16_t>(a);
        logFormatted("QSX", "entered input loop at {}+0x{:04X}", scriptFileName(), a);
        return Outcome{Flow::stopAtLoop, 0};
    case 0x2A:  // ENDSCRIPT
        ended_ = true;
        logFormatted("QSX", "ENDSCRIPT at {}+0x{:04X}", scriptFileName(), a);
        return Outcome{Flow::stopEnded, 0};

    // --- control flow ---
    case 0x15:  // JMP T
        return jump(readWord(operand));
    case 0x18: {  // CALL T
        if (callDepth_ >= qsxCallStackSize) return makeError("QSX call stack overflow");
        callStack_[callDepth_++] = static_cast<std::uint16_t>(ins.next);
        return jump(readWord(operand));
    }
    case 0x17:  // RET B
        variables_[qsxVarReturnValue] = script_[operand];
        if (callDepth_ == 0) return makeError(fmt::format("RET at 0x{:04X} has an empty QSX call stack", a));
        --callDepth_;
        return jump(callStack_[callDepth_]);
    case 0x38:  // RESTORESTACK
        callDepth_ = parentScript_ ? parentScript_->callDepth : 0;
        return next;
    case 0x3F: {  // LOADSCRIPT S
        Result<std::uint16_t> target = switchToChildScript(a, ins.next);
        if (!target.ok()) return makeError(target.error());
        return jump(*target);
    }
    case 0x43: {  // RETURNSCRIPT B
        Result<std::uint16_t> target = returnToParentScript(a);
        if (!target.ok()) return makeError(target.error());
        return jump(*target);
    }

    // --- conditional jumps ---
    case 0x1A:  // STRCMP_NE_JMP V L T (V is not range-tested: a large index compares unequal)
        return branch(!valuesEqual(script_, variables_, fetchOperand(ins, operand), afterVar));
    case 0x23:  // STRCMP_EQ_JMP V L T
        return branch(valuesEqual(script_, variables_, fetchOperand(ins, operand), afterVar));
    case 0x21: {  // STRCMP_NE_JMP_INDIRECT V L T
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        std::uint32_t selector = variables_[*v];
        if (selector > 9) selector -= 7;  // '0'-'9' then 'A'... written as digits and letters
        const std::uint32_t start = variables_[qsxVarGridFirst + selector];
        return branch(!valuesEqual(script_, variables_, start, afterVar));
    }
    case 0x34:    // CHAR_GREATER_JMP V L T
    case 0x36: {  // CHAR_LESS_JMP V L T
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        const bool hit = ins.opcode == 0x34 ? anyGreater(script_, variables_, *v, afterVar)
                                            : anyLess(script_, variables_, *v, afterVar);
        return branch(hit);
    }
    case 0x32: {  // JNE_INDIRECT V A T
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        Result<std::uint32_t> rhs = checkVariable(readWord(afterVar), a);
        if (!rhs.ok()) return makeError(rhs.error());
        if (variables_[*v] < 0x31) return fail("JNE_INDIRECT selector underflow");
        const std::size_t i = variables_[*v] - 0x31u;
        return branch(variables_[i] != variables_[*rhs]);
    }

    // --- variables ---
    case 0x24:    // MOV V A
    case 0x25:    // ADD V A
    case 0x41:    // SUB V A
    case 0x1D: {  // SWAP V A
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        Result<std::uint32_t> src = checkVariable(readWord(afterVar), a);
        if (!src.ok()) return makeError(src.error());
        std::uint8_t& dst = variables_[*v];
        const std::uint8_t value = variables_[*src];
        switch (ins.opcode) {
        case 0x24: dst = value; break;
        case 0x25: dst = static_cast<std::uint8_t>(dst + value); break;
        case 0x41: dst = static_cast<std::uint8_t>(dst - value); break;
        default: std::swap(dst, variables_[*src]); break;
        }
        return next;
    }
    case 0x1F:    // INC V
    case 0x20: {  // DEC V
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        variables_[*v] = static_cast<std::uint8_t>(variables_[*v] + (ins.opcode == 0x1F ? 1 : -1));
        return next;
    }
    case 0x3E: {  // MOD V B
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        const std::uint8_t divisor = script_[afterVar];
        if (divisor == 0) return fail("MOD divisor is zero");
        variables_[*v] = static_cast<std::uint8_t>(variables_[*v] % divisor);
        return next;
    }
    case 0x3D:  // RESETVARS
        std::fill(variables_.begin(), variables_.begin() + 256, std::uint8_t{0});
        return next;
    case 0x14: {  // RANDOM V B
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        const std::uint8_t bound = script_[afterVar];
        std::uint32_t r = nextRandom() & 0x0F;
        for (int draws = 1; r > bound && draws < randomDrawLimit; ++draws) r = nextRandom() & 0x0F;
        if (r > bound) r %= bound + 1u;
        variables_[*v] = static_cast<std::uint8_t>(r);
        return next;
    }
    case 0x16: {  // LOADSTRING V L
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        const std::optional<std::uint32_t> end = storeValues(script_, variables_, *v, afterVar);
        if (!end || *end != ins.next) return fail("Invalid LOADSTRING operands");
        return next;
    }
    case 0x33: {  // LOADSTRING_INDIRECT V L
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        if (variables_[*v] < 0x31) return fail("LOADSTRING_INDIRECT destination underflow");
        const std::optional<std::uint32_t> end =
            storeValues(script_, variables_, variables_[*v] - 0x31u, afterVar);
        if (!end || *end != ins.next) return fail("Invalid LOADSTRING_INDIRECT operands");
        return next;
    }
    case 0x39: {  // GRID_SWAP r1 c1 r2 c2
        std::uint32_t p = operand;
        std::uint8_t values[4] = {};
        for (std::uint8_t& value : values) {
            std::uint8_t last = 0;
            const std::optional<std::uint8_t> decoded =
                decodeValue(script_, variables_, p, last, QsxValueOptions{false, true, true});
            if (!decoded) return fail("Invalid GRID_SWAP operands");
            value = *decoded;
        }
        const std::size_t i = qsxVarGridFirst + 10u * values[0] + values[1];
        const std::size_t j = qsxVarGridFirst + 10u * values[2] + values[3];
        if (i >= qsxVariableCount || j >= qsxVariableCount) return fail("GRID_SWAP index out of range");
        std::swap(variables_[i], variables_[j]);
        return next;
    }
    case 0x1B: {  // XOR_OBFUSCATE V mask...
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        for (std::uint32_t k = 0;; ++k) {
            const std::size_t position = std::size_t{afterVar} + k;
            const std::size_t index = std::size_t{*v} + k;
            if (position >= script_.size() || index >= qsxVariableCount) {
                return fail("Invalid XOR_OBFUSCATE operands");
            }
            const std::uint8_t mask = script_[position];
            variables_[index] = static_cast<std::uint8_t>(variables_[index] ^ (mask & qsxXorOperandMask));
            if ((mask & 0x80) != 0) return next;
        }
    }
    case 0x4C: {  // GETCD
        std::uint8_t result = 0;
        if (!findQsxDataFile(dataDirectory_, "B.HVB")) result += 2;
        if (!findQsxDataFile(dataDirectory_, "AT.HVB")) result += 1;
        variables_[qsxVarCdResult] = result;
        return next;
    }

    // --- video queueing ---
    case 0x09:  // VIDEOREF A
        queueVideo(readWord(operand));
        return next;
    case 0x1C:  // VIDEO_TRANSITION_REF A (bit 7 of the opcode byte is a flag here, A is always 16 bits)
        videoFlags_ |= qsxVideoTransition;
        videoFlags_ &= static_cast<std::uint16_t>(~qsxVideoFlag7);
        if ((ins.raw & 0x80) != 0) videoFlags_ |= qsxVideoTransitionVariant;
        queueVideo(readWord(operand));
        return next;
    case 0x26:    // VIDEO_NAME S
    case 0x27: {  // VIDEO_TRANSITION_NAME S
        Result<std::string> name = decodeQsxString(*this, operand);
        if (!name.ok()) return makeError(name.error());
        Result<std::uint16_t> reference = resolveNamedVideo(*this, *name);
        if (!reference.ok()) return makeError(reference.error());
        if (ins.opcode == 0x27) {
            videoFlags_ |= qsxVideoTransition;
            if ((ins.raw & 0x80) != 0) videoFlags_ |= qsxVideoTransitionVariant;
        }
        queueVideo(*reference);
        return next;
    }
    case 0x03: videoFlags_ |= qsxVideoFadeIn; return next;      // FADEIN_NEXT_VIDEO
    case 0x05: videoFlags_ |= qsxVideoFirstFrame; return next;  // FIRSTFRAME_NEXT_VIDEO
    case 0x0A: videoFlags_ |= qsxVideoFlag5; return next;       // VIDEOFLAG5_ON
    case 0x06: videoFlags_ |= qsxVideoFlag6; return next;       // VIDEOFLAG6_ON
    case 0x07: videoFlags_ |= qsxVideoFlag7; return next;       // VIDEOFLAG7_ON
    case 0x35:                                                   // VIDEOFLAG7_OFF
        videoFlags_ &= static_cast<std::uint16_t>(~qsxVideoFlag7);
        return next;
    case 0x48:  // SET_VDX_RATE_OVERRIDE B
        rateOverride_ = script_[operand];
        return next;

    // --- engine commands ---
    case 0x02: pendingCommands_.emplace_back(PlaySongCommand{readWord(operand)}); return next;
    case 0x08: pendingCommands_.emplace_back(SetBackgroundSongCommand{readWord(operand)}); return next;
    case 0x19: pendingCommands_.emplace_back(SleepCommand{readWord(operand)}); return next;
    case 0x22: pendingCommands_.emplace_back(CopyBgToFgCommand{}); return next;
    case 0x37:
        pendingCommands_.emplace_back(CopyRectToBgCommand{readWord(operand), readWord(operand + 2),
                                                          readWord(operand + 4), readWord(operand + 6)});
        return next;
    case 0x3A: {  // PRINTSTRING L
        constexpr std::size_t maxPrinted = 14;
        std::string text;
        bool stopped = false;
        std::uint32_t p = operand;
        for (;;) {
            std::uint8_t last = 0;
            const std::optional<std::uint8_t> value = decodeValue(script_, variables_, p, last, qsxListValue);
            if (!value) return fail("Invalid PRINTSTRING operands");
            const char ch = static_cast<char>(static_cast<std::uint8_t>(*value + 0x30));
            if (ch == '$') stopped = true;
            if (!stopped && text.size() < maxPrinted) text.push_back(ch);
            if ((last & 0x80) != 0) break;
        }
        pendingCommands_.emplace_back(PrintStringCommand{std::move(text)});
        return next;
    }
    case 0x49: pendingCommands_.emplace_back(PaletteMergeOnceCommand{}); return next;
    case 0x04: pendingCommands_.emplace_back(PalFadeOutCommand{}); return next;
    case 0x4D: pendingCommands_.emplace_back(PlayCdCommand{script_[operand]}); return next;

    // --- edge hotspots ---
    case 0x2C: setEdgeHotspot(qsxEdgeTop, a, ins.next); return next;
    case 0x2D: setEdgeHotspot(qsxEdgeBottom, a, ins.next); return next;
    case 0x44: setEdgeHotspot(qsxEdgeRight, a, ins.next); return next;
    case 0x45: setEdgeHotspot(qsxEdgeLeft, a, ins.next); return next;

    // --- save games ---
    case 0x2E:    // LOADGAME V
    case 0x2F: {  // SAVEGAME V
        Result<std::uint32_t> v = checkVariable(fetchOperand(ins, operand), a);
        if (!v.ok()) return makeError(v.error());
        const std::uint32_t slot = variables_[*v];
        Result<void> done = ins.opcode == 0x2E ? loadGame(slot) : saveGame(slot);
        if (!done.ok()) return makeError(done.error());
        return next;
    }
    case 0x3C: {  // CHECK_VALID_SAVES
        Result<void> done = checkValidSaves();
        if (!done.ok()) return makeError(done.error());
        return next;
    }

    // --- microscope puzzle ---
    case 0x42: {  // GAMELOGIC B
        const std::span<const std::uint8_t, microscopeCellCount> board(variables_.data() + qsxVarGridFirst,
                                                                       microscopeCellCount);
        const MicroscopeRandom random = [this] { return static_cast<std::uint8_t>(nextRandom() & 0xFF); };
        Result<std::optional<MicroscopeMove>> move =
            microscopeOpponent(microscopeState_, board, script_[operand], random,
                               microscopePolicy_ == qsxPolicyDos ? MicroscopePolicy::dos : MicroscopePolicy::windows);
        if (!move.ok()) return makeError(move.error());
        if (move->has_value()) lastMove_ = **move;
        variables_[0] = static_cast<std::uint8_t>(lastMove_.from / 7);
        variables_[1] = static_cast<std::uint8_t>(lastMove_.from % 7);
        variables_[2] = static_cast<std::uint8_t>(lastMove_.to / 7);
        variables_[3] = static_cast<std::uint8_t>(lastMove_.to % 7);
        return next;
    }

    // --- stepped over without effect ---
    case 0x00: case 0x01: case 0x1E: case 0x28: case 0x29: case 0x2B:
    case 0x31: case 0x46: case 0x47: case 0x4A: case 0x4B:
        return next;

    default:
        // Input-loop instructions met outside a loop scan, SET_VIDEO_ORIGIN and
        // everything from 0x4E on.
        return makeError(reportUnimplementedOpcode(ins.raw, a));
    }
}

}  // namespace tavrin
