// The tile inflater against zlib's uncompress on any bytes: the first four
// bytes give the size the stream must fill (below 1 MiB), the rest is the
// stream. Both must accept or refuse it alike, and give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "tools/megatexture/zlib_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t expected =
        (std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16) & ((std::size_t{1} << 20) - 1);
    const std::uint8_t* stream = data + 4;
    const std::size_t streamSize = size - 4;

    std::vector<std::uint8_t> zlibOutput(expected);
    uLongf produced = static_cast<uLongf>(expected);
    const bool zlibOk = uncompress(zlibOutput.data(), &produced, stream, static_cast<uLong>(streamSize)) == Z_OK &&
                        produced == expected;
    std::vector<std::uint8_t> output(expected);
    const bool ok = tavrin::inflateZlibExact({stream, streamSize}, output);
    if (ok != zlibOk) std::abort();
    if (ok && output != zlibOutput) std::abort();
    return 0;
}
