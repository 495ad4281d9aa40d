// The GENMIDI lump of Freedoom's freedoom2.wad, turned into an array by the
// build (CMakeLists.txt, from the lump that scripts/setup.sh caches).
#include "audio/opl/genmidi_bank.h"

namespace tavrin {

namespace {

const std::uint8_t genmidiLump[] = {
#include "genmidi_lump.inc"
};

}  // namespace

std::span<const std::uint8_t> embeddedGenmidiLump() { return {genmidiLump, sizeof genmidiLump}; }

}  // namespace tavrin
