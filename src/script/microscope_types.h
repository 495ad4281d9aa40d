#pragma once
// The records the script runtime keeps for the microscope board opponent and
// the opponent's entry point; the opponent itself lives in its own module.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/result.h"

namespace tavrin {

inline constexpr int microscopeCellCount = 49;

enum class MicroscopePolicy : int { dos = 0, windows = 1 };

// Persistent opponent state kept by the script runtime.
struct MicroscopeState {
    std::uint16_t turns = 0;    // GAMELOGIC calls so far, wrapping at 65536
    std::uint8_t scratch = 0;  // cleared at every call, nothing else reads it
};

inline constexpr std::uint8_t microscopeClone = 1;  // the source stays
inline constexpr std::uint8_t microscopeJump = 2;   // the source is emptied

struct MicroscopeMove {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::uint8_t kind = microscopeClone;
    friend bool operator==(const MicroscopeMove&, const MicroscopeMove&) = default;
};

// One byte per call (the runtime hands out the low 8 bits of nextRandom).
using MicroscopeRandom = std::function<std::uint8_t()>;

// The computer's move for side 2, or no move when it cannot move. Fails only for
// a mode above 8 or a missing random source under "dos"; a failure leaves the
// state untouched.
Result<std::optional<MicroscopeMove>> microscopeOpponent(MicroscopeState& state,
                                                         std::span<const std::uint8_t, microscopeCellCount> board,
                                                         std::uint8_t mode, const MicroscopeRandom& random,
                                                         MicroscopePolicy policy);

}  // namespace tavrin
