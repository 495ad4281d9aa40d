#pragma once
// Read-only mappings of whole files (HVB archives, scripts). The mapping is
// owned by a shared pointer whose deleter unmaps the view and closes the
// handles, so any view that carries a copy of it keeps the file mapped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "core/result.h"

namespace tavrin {

struct MappedFile {
    std::shared_ptr<const std::uint8_t> data;  // first byte of the view; owns the mapping
    std::uint64_t size = 0;

    std::span<const std::uint8_t> bytes() const {
        return data ? std::span<const std::uint8_t>(data.get(), static_cast<std::size_t>(size))
                    : std::span<const std::uint8_t>();
    }
};

// Maps the whole file read-only. Errors: "Cannot open ", "Cannot size "
// (also for an empty file), "Cannot map ", "Cannot view ", each followed by
// the path.
Result<MappedFile> mapFileReadOnly(const std::filesystem::path& path);

// A range of bytes inside a mapping that keeps the mapping alive.
struct ArchiveView {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const std::uint8_t> keepAlive;
};

// The view of [offset, offset + length) of the mapping, or nothing when the
// range does not lie inside it (an empty range at the very end is inside).
inline std::optional<ArchiveView> viewMappedRange(const MappedFile& file, std::uint64_t offset,
                                                  std::uint64_t length) {
    if (offset > file.size || length > file.size - offset) return std::nullopt;
    if (!file.data) return ArchiveView{};
    return ArchiveView{std::span<const std::uint8_t>(file.data.get() + offset, static_cast<std::size_t>(length)),
                       file.data};
}

}  // namespace tavrin
