#pragma once
// The player's clicks, typed characters and Escape, turned into script runs
// and their transitions; the game menu opened from the top bar, closed, and
// the dungeon view parked behind it and resumed; the console's SOLVE; and,
// without a script, the typed phrase that leaves the fallback intro. Main
// thread only; these handlers can run inside a transition's modal loops.

#include <cstdint>
#include <string_view>

#include "engine/engine_state.h"
#include "engine/script_addresses.h"

namespace tavrin {

inline constexpr std::string_view fallbackPhrase = "mistralcopperfin";

// A script runtime exists and waits in an input loop.
bool qsxInputActive(const EngineState& state);
// The cursor kind over a client point: 5 without a script.
std::uint8_t hotspotCursorAt(EngineState& state, int x, int y);

// The cursor kind to show over a client point: the hotspot's, unless a
// window menu is in use, no input loop waits, the view animates or the
// script names a kind the game has no cursor for.
std::uint8_t hoverCursorKind(EngineState& state, int x, int y);

// True when the input was consumed.
bool handleLeftClick(EngineState& state, int x, int y);
bool handleEscape(EngineState& state);
void handleKeyChar(EngineState& state, char character);

void resumeParkedRaycaster(EngineState& state);
void solvePuzzle(EngineState& state);

}  // namespace tavrin
