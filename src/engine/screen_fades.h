#pragma once
// The two fades of the game picture: the 16-step colour fade in from black or
// out to black (each channel at its own speed), and the 18-step brightness
// ramp down to black before the dungeon view. Both are modal: they pump
// messages and present forced frames until they finish.

#include <cstdint>
#include <span>

#include "engine/engine_state.h"

namespace tavrin {

// Per-channel factors out of 256 (256 leaves the channel as it is).
struct FadeFactors {
    unsigned red = 256;
    unsigned green = 256;
    unsigned blue = 256;
};

// The factors of a step from 0 to 16 (higher steps count as 16).
FadeFactors fadeFactors(bool fadeIn, unsigned level);

// destination[i] = source[i] * factor[i mod 3] >> 8, over the shorter of the two.
void fadePixels(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination, bool fadeIn,
                unsigned level);

// The picture now shown, faded in (true) or out over about 1,056 ms: a step
// every 66 ms, each new step presented at once. A quit request ends it early;
// the faded picture and the fade flag are cleared on every way out.
void fadeScreen(EngineState& state, bool fadeIn);
void fadeIn(EngineState& state);

// 18 pictures of falling brightness, 16 ms apart, then a black band at full
// brightness that stays until the dungeon start clears it.
void fadeToBasement(EngineState& state);

}  // namespace tavrin
