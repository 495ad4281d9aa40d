#pragma once
// Geometry of input-loop hotspots: the view over one hotspot instruction (or
// one edge slot), its rectangle, target and cursor under a hotspot policy, the
// cursor mirroring of the "dos" policy, and the mapping from window client
// points to the game's 640x480 screen (the window shows rows 80 to 399).

#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

inline constexpr int hotspotPolicyDos = 0;
inline constexpr int hotspotPolicyWindows = 1;

// The cursor kind shown where no hotspot is.
inline constexpr int noHotspotCursor = 5;

// True for the opcodes that describe a hotspot inside an input loop.
bool isLoopHotspotOpcode(std::uint8_t opcode);

// Under "dos" kinds 1 and 2 are exchanged on the way to the window.
int mirrorCursorKind(int kind, int policy);

class HotspotView {
public:
    HotspotView() = default;
    HotspotView(std::span<const std::uint8_t> bytes, std::uint16_t address, int policy)
        : bytes_(bytes), address_(address), policy_(policy) {}

    std::uint8_t opcode() const { return bytes_.empty() ? 0 : static_cast<std::uint8_t>(bytes_[0] & 0x7F); }
    std::uint16_t address() const { return address_; }
    int policy() const { return policy_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    int left() const { return edge(0); }
    int top() const { return edge(1); }
    int right() const { return edge(2); }
    int bottom() const { return edge(3); }
    std::uint16_t target() const;
    int cursor() const;
    bool contains(int x, int y) const;

private:
    int edge(int which) const;
    std::uint16_t word(std::size_t at) const;
    std::uint8_t byteAt(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }

    std::span<const std::uint8_t> bytes_;
    std::uint16_t address_ = 0;
    int policy_ = hotspotPolicyDos;
};

struct GamePoint {
    int x = 0;
    int y = 0;
    bool operator==(const GamePoint&) const = default;
};

// The game point under a client point, or nothing when the client is empty or
// the point lies outside the 640x320 band (which fills the client width and is
// centred vertically).
std::optional<GamePoint> mapWindowPointToGame(int x, int y, int clientWidth, int clientHeight);

}  // namespace tavrin
