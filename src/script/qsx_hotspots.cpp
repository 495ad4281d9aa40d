#include "script/qsx_hotspots.h"

#include <algorithm>

#include "script/hotspot_defaults.h"
#include "script/qsx_opcodes.h"

namespace tavrin {

bool isLoopHotspotOpcode(std::uint8_t opcode) {
    return (opcode >= 0x0D && opcode <= 0x12) || opcode == 0x30 || opcode == qsxop::hotspotSaveSlot ||
           opcode == qsxop::hotspotOutsideRect;
}

int mirrorCursorKind(int kind, int policy) {
    if (policy != hotspotPolicyDos) return kind;
    if (kind == 1) return 2;
    if (kind == 2) return 1;
    return kind;
}

std::uint16_t HotspotView::word(std::size_t at) const {
    return static_cast<std::uint16_t>(byteAt(at) | byteAt(at + 1) << 8);
}

int HotspotView::edge(int which) const {
    const auto op = opcode();
    if (const auto d = hotspotDefaults(op, policy_)) {
        const std::uint16_t edges[4] = {d->left, d->top, d->right, d->bottom};
        return edges[which];
    }
    const auto index = static_cast<std::size_t>(which) * 2;
    switch (op) {
        case qsxop::hotspotRect:
        case qsxop::hotspotOutsideRect:
            return word(1 + index);
        case qsxop::hotspotSaveSlot:
            return word(2 + index);  // byte 1 is the slot, not part of the rectangle
        default:
            return 0;
    }
}

std::uint16_t HotspotView::target() const {
    switch (opcode()) {
        case qsxop::hotspotRect:
        case qsxop::hotspotOutsideRect:
            return word(9);
        case qsxop::hotspotSaveSlot:
            return word(10);
        default:
            return word(1);
    }
}

int HotspotView::cursor() const {
    switch (opcode()) {
        case qsxop::hotspotRect:
            return byteAt(11);
        case qsxop::hotspotSaveSlot:
            return byteAt(12);
        case qsxop::hotspotOutsideRect:
            return 0;
        case qsxop::setHotspotTop:
        case qsxop::setHotspotBottom:
            return byteAt(3);
        default:
            break;
    }
    if (const auto d = hotspotDefaults(opcode(), policy_)) return d->cursor;
    return 0;
}

bool HotspotView::contains(int x, int y) const {
    const bool inside = left() <= x && x <= right() && top() <= y && y <= bottom();
    return opcode() == qsxop::hotspotOutsideRect ? !inside : inside;
}

std::optional<GamePoint> mapWindowPointToGame(int x, int y, int clientWidth, int clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) return std::nullopt;
    const double scale = clientWidth / 640.0;
    const double bandHeight = 320.0 * scale;
    const double bandTop = (clientHeight - bandHeight) * 0.5;
    if (x < 0 || x >= clientWidth || y < bandTop || y >= bandTop + bandHeight) return std::nullopt;
    const int gameX = std::clamp(static_cast<int>(x * 640.0 / clientWidth), 0, 639);
    const int gameY = std::clamp(static_cast<int>(80.0 + (y - bandTop) * 320.0 / bandHeight), 80, 399);
    return GamePoint{gameX, gameY};
}

}  // namespace tavrin
