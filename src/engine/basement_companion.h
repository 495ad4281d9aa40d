#pragma once
// The dungeon pose kept next to a save file: saves hold only the script's
// variables, so a save taken with the dungeon parked behind the game menu gets
// a one-line companion "<save>.tavrin" with the pose, tied to that save's
// bytes by their digest. A load takes the pose back only from a companion that
// matches the loaded bytes exactly.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/fnv1a.h"
#include "core/result.h"
#include "engine/engine_state.h"

namespace tavrin {

inline constexpr std::string_view basementCompanionMagic = "tavrin-basement-1";

// The save file's path with ".tavrin" after its whole file name.
std::filesystem::path basementCompanionPath(const std::filesystem::path& savePath);

// The companion's one line for a save's bytes and a pose.
std::string formatBasementCompanion(std::span<const std::uint8_t> saveBytes, const BasementPosition& pose);

// The pose a companion's text gives for a save's bytes: none unless the
// magic word, the digest and three finite values are all there.
std::optional<BasementPosition> parseBasementCompanion(std::string_view text, std::span<const std::uint8_t> saveBytes);

// The script runtime's save hook: after a load the pose is taken back (never
// an error); after a save the companion is written when the dungeon is parked
// behind the open menu, else removed.
Result<void> writeBasementCompanion(EngineState& state, bool loaded, std::uint8_t slot,
                                    const std::filesystem::path& savePath, std::span<const std::uint8_t> saveBytes);

}  // namespace tavrin
