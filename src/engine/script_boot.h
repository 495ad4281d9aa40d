#pragma once
// Start-up of the game script.

#include <optional>
#include <string_view>

#include "engine/engine_state.h"

namespace tavrin {

// A policy setting of the script runtime: "dos" (0) when the key is missing,
// else exactly the string "dos" (0) or "windows" (1); none for anything else.
std::optional<int> readQsxPolicy(std::string_view key);

// True when the script runtime was created, booted and its boot transition
// applied; false otherwise, after a warning on standard error where the
// reason is known. The engine then runs the fixed intro view.
bool bootQsxScript(EngineState& state);

}  // namespace tavrin
