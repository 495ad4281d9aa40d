// -r: lists an RL index as a table.

#include <stdexcept>

#include <fmt/format.h>

#include "core/rl_index.h"
#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"

namespace tavrin {

void listRlIndex(const std::string& rlPath) {
    Result<std::vector<RlEntry>> index = readRlIndex(pathFromUtf8(rlPath), true);
    if (!index.ok()) throw std::runtime_error(index.error());
    printLine(fmt::format("{:<{}} | {:<{}} | {:<{}} | {:<{}}", "RL Offset", 10, "Filename", 15, "Offset", 10, "Length",
                          10));
    printLine(std::string(53, '-'));
    std::uint64_t position = 0;
    for (const RlEntry& entry : index.value()) {
        printLine(fmt::format("{:>{}} | {:<{}} | {:>{}} | {:>{}}", position, 10, entry.name, 15, entry.offset, 10,
                              entry.length, 10));
        position += rlRecordSize;
    }
    printLine(fmt::format("Number of archive entries: {}", index.value().size()));
}

}  // namespace tavrin
