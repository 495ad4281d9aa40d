// The interpreter loop: decode one instruction after another from a start
// address until the script reaches an input loop, ends, or fails.

#include <exception>
#include <mutex>
#include <utility>

#include "core/log.h"
#include "script/qsx_message_box.h"
#include "script/qsx_opcodes.h"
#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

struct MessageBoxSeam {
    std::mutex mutex;
    QsxMessageBox show;
};

MessageBoxSeam& messageBoxSeam() {
    static MessageBoxSeam seam;
    return seam;
}

void showMessageBox(const std::string& text, const std::string& caption) {
    QsxMessageBox show;
    {
        std::lock_guard lock(messageBoxSeam().mutex);
        show = messageBoxSeam().show;
    }
    try {
        if (show) {
            show(text, caption);
        } else {
            showPlatformMessageBox(text, caption);
        }
    } catch (...) {
        // The box is only a notice; the run's error text carries the message.
    }
}

}  // namespace

void setQsxMessageBox(QsxMessageBox show) {
    std::lock_guard lock(messageBoxSeam().mutex);
    messageBoxSeam().show = std::move(show);
}

std::uint16_t QsxRuntime::readWord(std::uint32_t address) const {
    return static_cast<std::uint16_t>(script_[address] | (script_[address + 1] << 8));
}

std::uint32_t QsxRuntime::fetchOperand(const Instruction& ins, std::uint32_t address) const {
    return ins.width == 1 ? std::uint32_t{script_[address]} : std::uint32_t{readWord(address)};
}

Result<std::uint32_t> QsxRuntime::checkVariable(std::uint32_t index, std::uint32_t address) const {
    if (index < qsxVariableCount) return index;
    return makeError(fmt::format("QSX variable 0x{:04X} is out of range at 0x{:04X}", index, address));
}

std::string QsxRuntime::reportUnimplementedOpcode(std::uint8_t opcodeByte, std::uint32_t address) const {
    std::string text = fmt::format("QSX opcode 0x{:02X} (raw 0x{:02X}) is not implemented at {}+0x{:04X}",
                                   opcodeByte & 0x7F, opcodeByte, scriptFileName(), address);
    showMessageBox(text, "Unimplemented QSX opcode");
    return text;
}

// The engine never sees an exception from a script run: anything an
// instruction's file or memory work throws ends the run as an error text.
Result<QsxRuntime::Outcome> QsxRuntime::runInstruction(const Instruction& ins) {
    try {
        return executeInstruction(ins);
    } catch (const std::exception& error) {
        return makeError(fmt::format("QSX instruction at 0x{:04X} failed: {}", ins.address, error.what()));
    } catch (...) {
        return makeError(fmt::format("QSX instruction at 0x{:04X} failed", ins.address));
    }
}

Result<bool> QsxRuntime::executeUntilInputLoop(std::uint16_t start) {
    std::uint32_t pc = start;
    for (std::uint32_t step = 0;; ++step) {
        if (step >= stepLimit_ || pc >= script_.size()) {
            return makeError("QSX execution did not reach an input loop");
        }
        variables_[qsxVarInstructionCounter] = static_cast<std::uint8_t>(variables_[qsxVarInstructionCounter] + 1);

        Instruction ins;
        ins.address = pc;
        ins.raw = script_[pc];
        ins.opcode = static_cast<std::uint8_t>(ins.raw & 0x7F);
        ins.width = qsxOperandWidth(ins.raw);
        const std::optional<std::uint32_t> next = instructionEnd(script_, pc);
        if (!next || *next <= pc || *next > script_.size()) {
            return makeError(fmt::format("Truncated QSX instruction at 0x{:04X}", pc));
        }
        ins.next = *next;

        logFormatted("QSX",
                     "{}+0x{:04X} step={} raw=0x{:02X} op=0x{:02X} next=0x{:04X} depth={} loop=0x{:04X} "
                     "video-flags=0x{:04X} bytes=[{}]",
                     scriptFileName(), pc, step, ins.raw, ins.opcode, ins.next, callDepth_, activeLoop_, videoFlags_,
                     formatBytes(script_.subspan(pc, ins.next - pc)));

        Result<Outcome> outcome = runInstruction(ins);
        if (!outcome.ok()) return makeError(outcome.error());
        switch (outcome->flow) {
        case Flow::next:
            pc = ins.next;
            break;
        case Flow::jump:
            pc = outcome->target;
            break;
        case Flow::stopAtLoop:
            return true;
        case Flow::stopEnded:
            return false;
        }
    }
}

}  // namespace tavrin
