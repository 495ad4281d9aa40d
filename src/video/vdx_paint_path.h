#pragma once
// Which code paints tiles and turns index planes into RGB: the portable
// word-at-a-time code, or vector code the processor runs. Every path writes
// the same bytes; the fastest one the processor supports is chosen when the
// program starts.

#include <vector>

namespace tavrin {

enum class VdxPaintPath {
    scalar,  // portable, word at a time
    sse2,    // 128-bit vectors every x86-64 processor has
    avx2,    // VEX-encoded byte shuffles and element stores, where supported
};

// The paths this processor runs, scalar first.
const std::vector<VdxPaintPath>& vdxSupportedPaintPaths();

// The path decoding uses now (the last of the supported ones unless changed).
VdxPaintPath vdxPaintPath();

// Makes decoding use `path` from now on, for every thread; false (and no
// change) when the processor does not support it.
bool useVdxPaintPath(VdxPaintPath path);

const char* vdxPaintPathName(VdxPaintPath path);

}  // namespace tavrin
