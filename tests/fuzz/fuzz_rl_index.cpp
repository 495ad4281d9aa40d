// The RL index reader on any file content.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/little_endian.h"
#include "core/rl_index.h"

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavrin-fuzz-rl-" + std::to_string(::getpid()) + ".RL");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (bool trim : {false, true}) {
        const auto index = tavrin::readRlIndex(scratchFile(), trim);
        if (size % 20 != 0) {
            if (index.ok() || index.error().rfind("RL file size is not divisible by 20 bytes: ", 0) != 0) std::abort();
            continue;
        }
        if (!index.ok() || index.value().size() != size / 20) std::abort();
        for (std::size_t i = 0; i < index.value().size(); ++i) {
            const tavrin::RlEntry& entry = index.value()[i];
            const std::uint8_t* record = data + 20 * i;
            if (entry.name.size() > 12 || entry.name.find('\0') != std::string::npos) std::abort();
            if (trim && !entry.name.empty() && entry.name.back() == ' ') std::abort();
            if (entry.offset != tavrin::readU32Le(record + 12) || entry.length != tavrin::readU32Le(record + 16)) {
                std::abort();
            }
            if (!(tavrin::parseRlRecord(record, trim) == entry)) std::abort();
        }
    }
    return 0;
}
