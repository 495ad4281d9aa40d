#pragma once
// The videos the script editor previews, read straight from the game's
// archives in the data folder and decoded whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/rl_index.h"
#include "video/vdx.h"

namespace tavrin {

// The entry's bytes from the archive beside the RL file (".HVB", else
// ".hvb"). Nothing when neither exists, it cannot be read, or the entry does
// not lie inside the archive (checked before anything is allocated).
std::optional<std::vector<std::uint8_t>> readEntryBytes(const std::filesystem::path& rlPath, const RlEntry& entry);

// The video a 16-bit reference names, decoded; nothing when it names no
// readable entry. Parse and decode errors are thrown.
std::optional<VdxVideo> decodeVdxByRef(std::uint16_t reference);

// The first entry of the archives, in reference order, whose name equals
// `name` (".vdx" added when missing) without regard to case, decoded; nothing
// when no archive holds it or its bytes cannot be read. Decode errors are
// thrown.
std::optional<VdxVideo> decodeVdxByName(std::string_view name);

}  // namespace tavrin
