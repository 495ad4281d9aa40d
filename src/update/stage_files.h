#pragma once
// Names inside the private stage folder beside the executable, and the
// digest text of a staged file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::string_view stageFolderPrefix = ".tavrin-update-";
inline constexpr std::string_view stageDownloadName = "download.exe";
inline constexpr std::string_view stageHelperName = "helper.exe";
inline constexpr std::string_view stageBackupName = "previous.exe";
inline constexpr std::string_view stageFailedName = "failed.exe";

// ".tavrin-update-" + 32 lower-case hexadecimal digits, high digit first.
std::string stageFolderName(std::span<const std::uint8_t, 16> random);

// "sha256:" + 64 lower-case hexadecimal digits.
std::string sha256DigestText(std::span<const std::uint8_t, 32> hash);

// True when `stage` lies directly in the folder of `target` and its name
// begins with ".tavrin-update-" (the helper and the restarted game both
// refuse a stage folder anywhere else).
bool isStageBesideTarget(const std::filesystem::path& stage, const std::filesystem::path& target);

// Deletes "download.exe", "helper.exe", "previous.exe" and "failed.exe" in
// that order, then the folder; every failure (a missing file, a file in use,
// a folder that still holds something) is ignored.
void deleteStageFiles(const std::filesystem::path& stage);

}  // namespace tavrin
