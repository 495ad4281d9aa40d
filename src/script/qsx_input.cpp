// Input against the active input loop. The instructions between INPUTLOOPSTART
// and INPUTLOOPEND are never executed: they are scanned afresh on every click,
// key and pointer move, following JMP and the four list-comparing jumps on the
// current variables, so a loop can show other hotspots as variables change.

#include "core/log.h"
#include "script/qsx_opcodes.h"
#include "script/qsx_operands.h"
#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

constexpr std::uint32_t loopScanLimit = 100000;

std::uint16_t wordAt(std::span<const std::uint8_t> script, std::uint32_t at) {
    return static_cast<std::uint16_t>(script[at] | script[at + 1] << 8);
}

}  // namespace

std::optional<std::uint32_t> QsxRuntime::stepInputLoop(std::uint32_t address) const {
    const auto end = instructionEnd(script_, address);
    if (!end || *end <= address || *end > script_.size()) return std::nullopt;
    const std::uint8_t raw = script_[address];
    const std::uint8_t op = raw & 0x7F;
    const std::uint32_t length = *end - address;
    if (op == qsxop::jmp) {
        if (length < 3) return std::nullopt;
        return wordAt(script_, address + 1);
    }
    if (op == qsxop::strcmpNeJmp || op == qsxop::strcmpEqJmp || op == qsxop::charGreaterJmp || op == qsxop::charLessJmp) {
        const std::uint32_t w = static_cast<std::uint32_t>(qsxOperandWidth(raw));
        if (length < w + 4) return std::nullopt;
        const std::uint32_t variable = w == 1 ? script_[address + 1] : wordAt(script_, address + 1);
        const std::uint32_t list = address + 1 + w;
        bool jumps = false;
        switch (op) {
            case qsxop::strcmpNeJmp: jumps = !valuesEqual(script_, variables_, variable, list); break;
            case qsxop::strcmpEqJmp: jumps = valuesEqual(script_, variables_, variable, list); break;
            case qsxop::charGreaterJmp: jumps = anyGreater(script_, variables_, variable, list); break;
            default: jumps = anyLess(script_, variables_, variable, list); break;
        }
        if (jumps) return wordAt(script_, *end - 2);
    }
    return *end;
}

std::optional<HotspotView> QsxRuntime::hitEdgeHotspots(int x, int y) const {
    static constexpr std::size_t dosOrder[] = {qsxEdgeTop, qsxEdgeBottom, qsxEdgeRight, qsxEdgeLeft};
    static constexpr std::size_t windowsOrder[] = {qsxEdgeTop, qsxEdgeBottom, qsxEdgeLeft, qsxEdgeRight};
    const auto& order = hotspotPolicy_ == qsxPolicyDos ? dosOrder : windowsOrder;
    for (const std::size_t slot : order) {
        const EdgeHotspot& edge = edgeHotspots_[slot];
        if ((edge.bytes[1] | edge.bytes[2]) == 0) continue;  // target 0: never set, or inactive
        HotspotView view(edge.bytes, edge.address, hotspotPolicy_);
        if (view.contains(x, y)) return view;
    }
    return std::nullopt;
}

std::optional<HotspotView> QsxRuntime::hitTestLoop(int x, int y) const {
    if (activeLoop_ == 0 || activeLoop_ >= script_.size() || ended_) return std::nullopt;
    const bool dos = hotspotPolicy_ == qsxPolicyDos;
    std::uint32_t address = activeLoop_ + 1u;
    for (std::uint32_t step = 0; step < loopScanLimit && address < script_.size(); ++step) {
        const std::uint8_t op = script_[address] & 0x7F;
        const auto successor = stepInputLoop(address);
        if (!successor) return std::nullopt;
        // INPUTLOOPEND: the edge hotspots come last (under "dos" they were
        // also tried after every instruction before).
        if (op == qsxop::inputLoopEnd) return hitEdgeHotspots(x, y);
        if (isLoopHotspotOpcode(op)) {
            HotspotView view(script_.subspan(address, *successor - address), static_cast<std::uint16_t>(address),
                             hotspotPolicy_);
            if (view.contains(x, y)) return view;
        }
        if (dos) {
            if (auto edge = hitEdgeHotspots(x, y)) return edge;
        }
        address = *successor;
    }
    return std::nullopt;
}

std::optional<HotspotView> QsxRuntime::hitTestWindowPoint(int x, int y, int clientWidth, int clientHeight) const {
    const auto point = mapWindowPointToGame(x, y, clientWidth, clientHeight);
    if (!point) return std::nullopt;
    return hitTestLoop(point->x, point->y);
}

std::optional<std::uint16_t> QsxRuntime::handleClick(int x, int y, int clientWidth, int clientHeight) const {
    const auto hit = hitTestWindowPoint(x, y, clientWidth, clientHeight);
    if (!hit) {
        logFormatted("QSX", "pointer ({},{}) missed every hotspot in loop 0x{:04X}", x, y, activeLoop_);
        return std::nullopt;
    }
    logFormatted("QSX", "pointer ({},{}) activated hotspot @0x{:04X} rect=({},{}..{},{}), cursor={}, target=0x{:04X}", x,
                 y, hit->address(), hit->left(), hit->top(), hit->right(), hit->bottom(), hit->cursor(),
                 hit->target());
    return hit->target();
}

int QsxRuntime::cursorForPoint(int x, int y, int clientWidth, int clientHeight) const {
    const auto hit = hitTestWindowPoint(x, y, clientWidth, clientHeight);
    if (!hit) return noHotspotCursor;
    return mirrorCursorKind(hit->cursor(), hotspotPolicy_);
}

std::optional<std::uint16_t> QsxRuntime::topBarTarget() const {
    const auto hit = hitTestLoop(320, 0);
    if (!hit || hit->top() != 0 || hit->bottom() >= 80) return std::nullopt;
    return hit->target();
}

Result<std::optional<QsxTransition>> QsxRuntime::handleKey(std::uint8_t key) {
    const char shown = key >= 32 && key <= 126 ? static_cast<char>(key) : '?';
    logFormatted("QSX", "input key 0x{:02X} ('{}') at loop 0x{:04X}", key, shown, activeLoop_);
    if (activeLoop_ == 0 || activeLoop_ >= script_.size() || ended_) return std::optional<QsxTransition>{};
    std::uint32_t address = activeLoop_ + 1u;
    for (std::uint32_t step = 0; step < loopScanLimit && address < script_.size(); ++step) {
        const std::uint8_t op = script_[address] & 0x7F;
        const auto successor = stepInputLoop(address);
        if (!successor) return makeError(fmt::format("Truncated input loop at 0x{:04X}", address));
        if (op == qsxop::inputLoopEnd) return std::optional<QsxTransition>{};
        if (op == qsxop::keyAction && script_[address + 1] == key) {
            auto run = followTarget(wordAt(script_, address + 2));
            if (!run.ok()) return makeError(run.error());
            return std::optional<QsxTransition>{std::move(run.value())};
        }
        address = *successor;
    }
    return makeError("QSX key scan did not reach INPUTLOOPEND");
}

}  // namespace tavrin
