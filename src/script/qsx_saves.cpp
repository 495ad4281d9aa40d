// Save slots: a save is a raw copy of the script variables, either the engine's
// full 1315-byte form ("save.N") or the game's 1024-byte form ("divu.N"), in
// the data folder. After every successful read or write the engine's save hook
// is called.

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/platform.h"
#include "script/qsx_files.h"
#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string saveFileName(std::uint32_t slot, std::int32_t format) {
    return (format == qsxSaveFormatFull ? "save." : "divu.") + std::to_string(slot);
}

// Writes `bytes` beside `path` and moves the new file over it, so a failed or
// interrupted save leaves the previous save whole. The move replaces a link
// at `path` rather than writing through it.
Result<void> writeSaveFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const std::string pathText = qsxPathText(path);
    fs::path temporary = path;
    temporary += ".tmp";
    std::error_code ec;
    fs::remove(temporary, ec);  // a stale file or link from an earlier attempt
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return makeError("Cannot create " + pathText);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, ec);
            return makeError("Cannot write " + pathText);
        }
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return makeError("Cannot close " + pathText);
        }
    }
    if (auto moved = replaceFileWriteThrough(temporary, path); !moved.ok()) {
        fs::remove(temporary, ec);
        return makeError("Cannot write " + pathText);
    }
    return {};
}

// The hook is the engine's; whatever it reports (or throws) becomes the
// instruction's error text.
Result<void> callSaveHook(const SaveHook& hook, bool loaded, std::uint32_t slot, const fs::path& path,
                          std::span<const std::uint8_t> bytes) {
    if (!hook) return {};
    try {
        return hook(loaded, static_cast<std::uint8_t>(slot), path, bytes);
    } catch (const std::exception& e) {
        return makeError(e.what());
    } catch (...) {
        return makeError("QSX save hook failed for " + qsxPathText(path));
    }
}

}  // namespace

fs::path QsxRuntime::saveFilePath(std::uint32_t slot, std::int32_t format) const {
    return dataDirectory_ / saveFileName(slot, format);
}

std::uint64_t QsxRuntime::saveFileSize(std::int32_t format) {
    return format == qsxSaveFormatFull ? qsxVariableCount : 1024;
}

namespace {

// The existing save file of a slot in a format, as spelled on disk.
std::optional<fs::path> findSaveFile(const fs::path& dataDirectory, std::uint32_t slot, std::int32_t format) {
    return findQsxDataFile(dataDirectory, saveFileName(slot, format));
}

}  // namespace

std::optional<std::int32_t> QsxRuntime::probeSaveFormat(std::uint32_t slot) const {
    std::optional<std::int32_t> kept;
    fs::file_time_type keptTime{};
    for (const std::int32_t format : {qsxSaveFormatFull, qsxSaveFormatShort}) {
        const auto path = findSaveFile(dataDirectory_, slot, format);
        if (!path) continue;
        std::error_code ec;
        const auto size = fs::file_size(*path, ec);
        if (ec || size != saveFileSize(format)) continue;
        const auto written = fs::last_write_time(*path, ec);
        if (ec) continue;
        if (!kept || written > keptTime) {
            kept = format;
            keptTime = written;
        }
    }
    return kept;
}

Result<void> QsxRuntime::checkValidSaves() {
    std::uint8_t present = 0;
    for (std::uint32_t slot = 0; slot < qsxSaveSlotCount; ++slot) {
        std::optional<std::int32_t> format;
        if (saveFormatMode_ == qsxSaveFormatFull || saveFormatMode_ == qsxSaveFormatShort) {
            if (const auto path = findSaveFile(dataDirectory_, slot, saveFormatMode_)) {
                std::error_code ec;
                const auto size = fs::file_size(*path, ec);
                if (!ec && size == saveFileSize(saveFormatMode_)) format = saveFormatMode_;
            }
        } else {
            format = probeSaveFormat(slot);
        }
        slotFormats_[slot] = format;
        variables_[slot] = format ? 1 : 0;
        if (format) ++present;
    }
    variables_[qsxVarSaveCount] = present;
    return {};
}

Result<void> QsxRuntime::loadGame(std::uint32_t slot) {
    if (slot >= qsxSaveSlotCount) return makeError("Invalid QSX save slot " + std::to_string(slot));
    std::optional<std::int32_t> format;
    if (saveFormatMode_ == qsxSaveFormatFull || saveFormatMode_ == qsxSaveFormatShort)
        format = saveFormatMode_;
    else if (slotFormats_[slot])
        format = slotFormats_[slot];
    else
        format = probeSaveFormat(slot);
    if (!format) return makeError("Cannot find QSX save slot " + std::to_string(slot));

    const fs::path path = findSaveFile(dataDirectory_, slot, *format).value_or(saveFilePath(slot, *format));
    const std::string pathText = qsxPathText(path);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return makeError("Cannot open " + pathText);
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError("Cannot open " + pathText);

    const auto size = static_cast<std::size_t>(saveFileSize(*format));
    if (*format != qsxSaveFormatFull) std::fill(variables_.begin() + 0x400, variables_.end(), std::uint8_t{0});
    in.read(reinterpret_cast<char*>(variables_.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size) return makeError("Truncated QSX save " + pathText);
    slotFormats_[slot] = format;

    // A child script that loads a game must return into the loaded game: the
    // variables its parent gets back on RETURNSCRIPT are the loaded ones, not
    // those saved when the child started.
    if (parentScript_) {
        std::copy_n(variables_.begin() + qsxChildSavedFirst, qsxChildSavedCount,
                    parentScript_->savedVariables.begin());
    }

    return callSaveHook(saveHook_, true, slot, path, std::span<const std::uint8_t>(variables_.data(), size));
}

Result<void> QsxRuntime::saveGame(std::uint32_t slot) {
    if (slot >= qsxSaveSlotCount) return makeError("Invalid QSX save slot " + std::to_string(slot));
    std::int32_t format = qsxSaveFormatFull;
    if (saveFormatMode_ == qsxSaveFormatFull || saveFormatMode_ == qsxSaveFormatShort)
        format = saveFormatMode_;
    else if (slotFormats_[slot])
        format = *slotFormats_[slot];
    else if (const auto probed = probeSaveFormat(slot))
        format = *probed;

    const fs::path path = findSaveFile(dataDirectory_, slot, format).value_or(saveFilePath(slot, format));
    const auto bytes = std::span<const std::uint8_t>(variables_.data(), static_cast<std::size_t>(saveFileSize(format)));
    if (auto written = writeSaveFile(path, bytes); !written.ok()) return written;
    slotFormats_[slot] = format;

    return callSaveHook(saveHook_, false, slot, path, bytes);
}

}  // namespace tavrin
