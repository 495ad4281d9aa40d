#include "update/stage_files.h"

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

}  // namespace tavrin
