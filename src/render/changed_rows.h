#pragma once
// Changed-row tracking shared by the back ends: a retained copy of the last
// uploaded RGB24 picture and the rows of a new picture that differ from it, so
// that only those rows travel to the GPU.

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

// Compares `picture` (RGB24 rows of width * 3 bytes) against `previous`, copies
// every differing row into `previous` and returns their indices in ascending
// order. `previous` is first resized to width * height * 3 bytes (kept bytes
// stay, new bytes are zero). A forced call reports every row and makes
// `previous` an exact copy of the picture (zero past its end). A row the
// picture does not hold completely is zeroed in `previous` and reported on
// every unforced call. Negative sizes count as 0.
std::vector<std::uint64_t> collectChangedRows(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>& previous,
                                              std::int32_t width, std::int32_t height, bool forced);

// Sizes `previous` for a new frame target and makes the next upload complete.
void resetPreviousFrame(std::vector<std::uint8_t>& previous, bool& forceFlag, std::int32_t width, std::int32_t height);

// A run of consecutive changed rows, copied with one memory copy.
struct RowRun {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const RowRun&) const = default;
};

// Groups ascending row indices into runs of consecutive rows.
std::vector<RowRun> groupRowRuns(std::span<const std::uint64_t> rows);

}  // namespace tavrin
