// Loading the main script and switching to and from child scripts. Scripts are
// mapped read-only as a whole and executed in place; a runtime holds at most
// one child script level.

#include <algorithm>
#include <string>

#include "core/log.h"
#include "core/mapped_file.h"
#include "script/qsx_opcodes.h"
#include "script/qsx_files.h"
#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

// Every address a script stores is 16 bits wide, return addresses included.
constexpr std::uint64_t largestAddressableScript = qsxMaxScriptSize;

Result<MappedFile> mapScript(const std::filesystem::path& path) {
    auto mapped = mapFileReadOnly(path);
    if (!mapped.ok()) return mapped;
    if (mapped.value().size > largestAddressableScript) {
        return makeError("QSX script " + qsxPathText(path) + " is too large for 16-bit script addresses (" +
                         std::to_string(mapped.value().size) + " bytes, at most " +
                         std::to_string(largestAddressableScript) + ")");
    }
    return mapped;
}

}  // namespace

Result<QsxRuntime> loadQsxScript(const std::filesystem::path& scriptPath, const std::filesystem::path& dataDirectory,
                                 std::int32_t saveFormatMode, std::int32_t microscopePolicy,
                                 std::int32_t hotspotPolicy) {
    auto mapped = mapScript(scriptPath);
    if (!mapped.ok()) return makeError(mapped.error());
    QsxRuntime runtime;
    runtime.script_ = mapped.value().bytes();
    runtime.mapping_ = std::move(mapped.value().data);
    runtime.scriptPath_ = scriptPath;
    runtime.dataDirectory_ = dataDirectory;
    runtime.saveFormatMode_ = saveFormatMode;
    runtime.microscopePolicy_ = microscopePolicy;
    runtime.hotspotPolicy_ = hotspotPolicy;
    logFormatted("QSX", "loaded {} ({} bytes) from {}", qsxFileName(scriptPath), runtime.script_.size(),
                 qsxPathText(scriptPath));
    return runtime;
}

Result<std::uint16_t> QsxRuntime::switchToChildScript(std::uint32_t address, std::uint32_t next) {
    // The instruction runs from the opcode byte to the name's NUL.
    if (next <= address + 1 || next > script_.size() || script_[next - 1] != 0)
        return makeError("Truncated QSX LOADSCRIPT filename");
    const std::string name(reinterpret_cast<const char*>(script_.data() + address + 1), next - 1 - (address + 1));
    if (parentScript_) return makeError("Nested QSX LOADSCRIPT is not supported by the original ZKW VM");

    const auto found = findQsxDataFile(dataDirectory_, name);
    if (!found) return makeError("Cannot find QSX child script " + name);
    auto mapped = mapScript(*found);
    if (!mapped.ok()) return makeError(mapped.error());

    ParentScript parent;
    parent.mapping = mapping_;
    parent.script = script_;
    parent.scriptPath = scriptPath_;
    parent.returnAddress = static_cast<std::uint16_t>(next);
    parent.callDepth = callDepth_;
    std::copy_n(variables_.begin() + qsxChildSavedFirst, qsxChildSavedCount, parent.savedVariables.begin());
    parentScript_ = std::move(parent);

    script_ = mapped.value().bytes();
    mapping_ = std::move(mapped.value().data);
    scriptPath_ = *found;
    activeLoop_ = 0;
    return std::uint16_t{0};
}

Result<std::uint16_t> QsxRuntime::returnToParentScript(std::uint32_t address) {
    if (!parentScript_)
        return makeError(fmt::format("RETURNSCRIPT at 0x{:04X} has no parent script", address));
    if (address + 1 >= script_.size()) return makeError(fmt::format("Truncated QSX instruction at 0x{:04X}", address));
    const std::uint8_t value = script_[address + 1];

    ParentScript parent = std::move(*parentScript_);
    parentScript_.reset();
    mapping_ = std::move(parent.mapping);
    script_ = parent.script;
    scriptPath_ = std::move(parent.scriptPath);
    callDepth_ = parent.callDepth;
    std::copy(parent.savedVariables.begin(), parent.savedVariables.end(), variables_.begin() + qsxChildSavedFirst);
    variables_[qsxVarReturnValue] = value;
    return parent.returnAddress;
}

}  // namespace tavrin
