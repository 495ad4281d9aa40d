#pragma once
// Readable names for 16-bit video references: "archive[entry]=name" for every
// entry of every RL index found in the data folder, built once per folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tavrin {

// Reference text by reference (archive index << 10 | entry index).
using RlNameIndex = std::map<std::uint16_t, std::string>;

// Reads the RL index of each of the 21 archives from the data folder. Missing
// or unreadable indexes are left out; throws std::runtime_error only when
// several files differ from NAME.RL by case alone, or when the folder has to
// be listed and cannot be.
RlNameIndex buildRlNameTable(const std::filesystem::path& dataFolder);

// "0x{:04X} (AT[3]=name)" for a known reference, "0x{:04X} (AT[3]=?)" for an
// unknown one (archive "UNKNOWN" when its index names no archive).
std::string videoRefText(std::uint16_t reference, const RlNameIndex& names);

}  // namespace tavrin
