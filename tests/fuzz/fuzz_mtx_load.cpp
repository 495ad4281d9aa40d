// The megatexture loader on any file: it loads or refuses with an "ERROR: "
// line, a loaded cache holds exactly its tiles, and a refused file leaves the
// cache as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "dungeon/megatexture_cache.h"
#include "tools/megatexture/mtx_file.h"
#include "tools/megatexture/mtx_loader.h"

namespace {

// Caches and tile buffers the fuzzer may ask for: a head may claim gigabytes
// below the loader's ceiling, more than the fuzzer's memory allows.
bool withinFuzzBudget(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    tavrin::MtxReader reader;
    if (!tavrin::readMtxHeader(in, "fuzz.mtx", reader)) return true;
    const std::int32_t height = tavrin::mtxResidentHeight(reader.tileHeight);
    const std::int32_t width = tavrin::mtxResidentWidth(reader.tileWidth, reader.tileHeight, height);
    const std::uint64_t cache = std::uint64_t(width) * height * 4 * reader.header.tileCount;
    const std::uint64_t tile = std::uint64_t(reader.tileWidth) * reader.tileHeight * 4;
    return cache <= (std::uint64_t{256} << 20) && tile <= (std::uint64_t{256} << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-mtx-load-" + std::to_string(::getpid()) + ".mtx")).string();
    static std::ostringstream quiet;
    static std::ostringstream errors;
    std::cout.rdbuf(quiet.rdbuf());
    std::cerr.rdbuf(errors.rdbuf());
    quiet.str("");
    errors.str("");
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The lowest resident height keeps the caches a crafted head can ask for
    // small; the ceiling is the loader's own.
    tavrin::appConfig = nlohmann::json::object();
    tavrin::appConfig["raycastMegatextureResidentHeight"] = 128;
    tavrin::clearMegatexture();
    if (!withinFuzzBudget(data, size)) return 0;
    errors.str("");
    const bool loaded = tavrin::loadMtxMegatexture(path, 2);
    if (loaded) {
        const tavrin::MegatextureCache& cache = tavrin::megatextureCache;
        if (!tavrin::megatextureLoaded || cache.tileCount == 0 ||
            cache.bytes.size() != cache.tileCount * cache.bytesPerTile ||
            cache.bytesPerTile != std::uint64_t(cache.residentWidth) * cache.residentHeight * 4) {
            std::abort();
        }
    } else {
        if (errors.str().find("ERROR: ") == std::string::npos) std::abort();
        if (tavrin::megatextureLoaded || !tavrin::megatextureCache.bytes.empty()) std::abort();
    }
    return 0;
}
