#include "update/stage_files.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/utf8_path.h"

namespace tavrin {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0x0F];
    }
}

// The newest write time of the folder and of the files in it (a download
// being written changes its file, not the folder); none when one cannot be read.
std::optional<std::filesystem::file_time_type> lastChange(const std::filesystem::path& stage) {
    std::error_code ec;
    std::filesystem::file_time_type newest = std::filesystem::last_write_time(stage, ec);
    if (ec) return std::nullopt;
    for (std::filesystem::directory_iterator it(stage, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code timeError;
        const auto time = it->last_write_time(timeError);
        if (timeError) return std::nullopt;
        newest = std::max(newest, time);
    }
    if (ec) return std::nullopt;
    return newest;
}

// False when the file is still there afterwards.
bool removeFile(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return !std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
}

}  // namespace

std::string stageFolderName(std::span<const std::uint8_t, 16> random) {
    std::string name(stageFolderPrefix);
    appendHex(name, random);
    return name;
}

std::string sha256DigestText(std::span<const std::uint8_t, 32> hash) {
    std::string text = "sha256:";
    appendHex(text, hash);
    return text;
}

bool isStageBesideTarget(const std::filesystem::path& stage, const std::filesystem::path& target) {
    if (stage.parent_path() != target.parent_path()) return false;
    const auto name = tryPathToUtf8(stage.filename());
    return name && name->rfind(stageFolderPrefix, 0) == 0;
}

void deleteStageFiles(const std::filesystem::path& stage) {
    for (std::string_view name : {stageDownloadName, stageHelperName, stageBackupName, stageFailedName}) {
        std::error_code ignored;
        std::filesystem::remove(stage / pathFromUtf8(name), ignored);
    }
    std::error_code ignored;
    std::filesystem::remove(stage, ignored);
}

std::vector<std::filesystem::path> sweepStaleStageFolders(const std::filesystem::path& folder,
                                                          const std::filesystem::path& keep,
                                                          std::filesystem::file_time_type now) {
    std::vector<std::filesystem::path> stages;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        const auto name = tryPathToUtf8(path.filename());
        if (!name || name->rfind(stageFolderPrefix, 0) != 0) continue;
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
        stages.push_back(path);
    }

    std::vector<std::filesystem::path> removed;
    for (const std::filesystem::path& stage : stages) {
        std::error_code statusError;
        if (!keep.empty() && std::filesystem::equivalent(stage, keep, statusError)) continue;
        const std::optional<std::filesystem::file_time_type> changed = lastChange(stage);
        if (!changed || now - *changed < stageSweepMinimumAge) continue;
        if (std::filesystem::exists(stage / pathFromUtf8(stageBackupName), statusError) || statusError) continue;
        // The helper goes first: while it runs, its folder is still in use.
        if (!removeFile(stage / pathFromUtf8(stageHelperName))) continue;
        for (std::string_view name : {stageDownloadName, stageFailedName}) removeFile(stage / pathFromUtf8(name));
        std::error_code ignored;
        if (std::filesystem::remove(stage, ignored)) removed.push_back(stage);
    }
    return removed;
}

}  // namespace tavrin
