#include "render/changed_rows.h"

#include <algorithm>
#include <cstring>

namespace tavrin {
namespace {

std::int64_t nonNegative(std::int32_t value) { return value < 0 ? 0 : value; }

// Reused from frame to frame so that an unchanged picture costs no
// allocation beyond the returned copy.
thread_local std::vector<std::uint64_t> scratchRows;

}  // namespace

std::vector<std::uint64_t> collectChangedRows(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>& previous,
                                              std::int32_t width, std::int32_t height, bool forced) {
    const std::int64_t w = nonNegative(width);
    const std::int64_t h = nonNegative(height);
    const std::int64_t rowBytes = w * 3;
    const std::int64_t total = w * h * 3;

    scratchRows.clear();
    if (previous.size() != static_cast<std::size_t>(total)) previous.resize(static_cast<std::size_t>(total), 0);

    if (forced) {
        scratchRows.reserve(static_cast<std::size_t>(h));
        for (std::int64_t row = 0; row < h; ++row) scratchRows.push_back(static_cast<std::uint64_t>(row));
        const std::size_t copied = std::min(static_cast<std::size_t>(total), picture.size());
        if (copied > 0) std::memcpy(previous.data(), picture.data(), copied);
        std::fill(previous.begin() + static_cast<std::ptrdiff_t>(copied), previous.end(), std::uint8_t{0});
        return scratchRows;
    }

    const auto available = static_cast<std::int64_t>(picture.size());
    for (std::int64_t row = 0; row < h; ++row) {
        std::uint8_t* kept = previous.data() + row * rowBytes;
        const bool present = (row + 1) * rowBytes <= available;
        if (present) {
            const std::uint8_t* source = picture.data() + row * rowBytes;
            if (std::memcmp(source, kept, static_cast<std::size_t>(rowBytes)) == 0) continue;
            std::memcpy(kept, source, static_cast<std::size_t>(rowBytes));
        } else {
            std::memset(kept, 0, static_cast<std::size_t>(rowBytes));
        }
        scratchRows.push_back(static_cast<std::uint64_t>(row));
    }
    return scratchRows;
}

void resetPreviousFrame(std::vector<std::uint8_t>& previous, bool& forceFlag, std::int32_t width, std::int32_t height) {
    const std::int64_t total = nonNegative(width) * nonNegative(height) * 3;
    previous.resize(static_cast<std::size_t>(total), 0);
    forceFlag = true;
}

std::vector<RowRun> groupRowRuns(std::span<const std::uint64_t> rows) {
    std::vector<RowRun> runs;
    for (const std::uint64_t row : rows) {
        if (!runs.empty() && runs.back().last + 1 == row) {
            runs.back().last = row;
        } else {
            runs.push_back(RowRun{row, row});
        }
    }
    return runs;
}

}  // namespace tavrin
