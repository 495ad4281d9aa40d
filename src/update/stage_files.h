#pragma once
// Names inside the private stage folder beside the executable, and the
// digest text of a staged file.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A stage folder changed less than this long ago may belong to an update that
// another copy of the program is preparing right now.
inline constexpr std::chrono::minutes stageSweepMinimumAge{10};

// Removes the stage folders that earlier runs left directly in `folder` (the
// executable's), as a restarted or abandoned update's cleanup thread would
// have, had its process lived until the helper exited. Left alone: `keep`
// (this run's own hand-back, which its cleanup thread removes); a folder
// whose newest change (its own or a file's) lies within stageSweepMinimumAge
// of `now`; a folder from which a helper still runs (Windows refuses to
// delete the file of a running program: when "helper.exe" cannot be removed,
// nothing else of the folder is touched); and a folder holding
// "previous.exe", the backup of a replaced executable that a failed restore
// left for recovery. Every failure is ignored. Returns the folders removed.
std::vector<std::filesystem::path> sweepStaleStageFolders(const std::filesystem::path& folder,
                                                          const std::filesystem::path& keep,
                                                          std::filesystem::file_time_type now);

}  // namespace tavrin
