// The MTX head and tile records on any bytes: the head is accepted or refused
// with a message, every offset of an accepted table lies inside the file, and
// each tile either inflates to exactly its size or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/megatexture/mtx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream quiet;
    std::cerr.rdbuf(quiet.rdbuf());
    quiet.str("");
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    tavrin::MtxReader reader;
    if (!tavrin::readMtxHeader(in, "fuzz.mtx", reader)) {
        if (quiet.str().rfind("ERROR: ", 0) != 0) std::abort();
        return 0;
    }
    if (reader.fileSize != size || reader.offsets.size() != reader.header.tileCount) std::abort();
    if (reader.tileWidth == 0 || reader.tileHeight == 0 || reader.tileWidth > 16384 || reader.tileHeight > 16384) {
        std::abort();
    }
    for (const std::uint64_t offset : reader.offsets) {
        if (offset > size || size - offset < 4) std::abort();
    }
    // Tiles larger than this are still read, into a buffer they cannot fit.
    const std::size_t full = std::size_t{reader.tileWidth} * reader.tileHeight * 4;
    std::vector<std::uint8_t> output(std::min<std::size_t>(full, std::size_t{16} << 20));
    std::vector<std::uint8_t> scratch;
    for (std::uint64_t i = 0; i < reader.offsets.size() && i < 64; ++i) {
        const bool ok = tavrin::readMtxTile(in, reader, i, scratch, output);
        if (ok && output.size() != full) std::abort();
    }
    return 0;
}
