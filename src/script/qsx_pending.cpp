// Placeholders for the script operations that land in their own files
// (child scripts, saves, named videos, the microscope opponent). Each one
// fails plainly until then. The change that brings the real function deletes
// its placeholder here; delete this file once it is empty.

#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

Error pending(std::string_view what) { return makeError(std::string(what) + " is not available in this build"); }

}  // namespace

std::optional<std::filesystem::path> findFileCaseInsensitive(const std::filesystem::path&, std::string_view) {
    return std::nullopt;
}

Result<std::uint16_t> resolveNamedVideo(const QsxRuntime&, std::string_view) { return pending("Named QSX videos"); }

Result<std::optional<MicroscopeMove>> microscopeOpponent(MicroscopeState&,
                                                         std::span<const std::uint8_t, microscopeCellCount>,
                                                         std::uint8_t, const MicroscopeRandom&, MicroscopePolicy) {
    return pending("The microscope opponent");
}

Result<void> QsxRuntime::checkValidSaves() { return pending("QSX save slots"); }
Result<void> QsxRuntime::loadGame(std::uint32_t) { return pending("QSX save slots"); }
Result<void> QsxRuntime::saveGame(std::uint32_t) { return pending("QSX save slots"); }

Result<std::uint16_t> QsxRuntime::switchToChildScript(std::uint32_t, std::uint32_t) {
    return pending("QSX child scripts");
}
Result<std::uint16_t> QsxRuntime::returnToParentScript(std::uint32_t) { return pending("QSX child scripts"); }

}  // namespace tavrin
