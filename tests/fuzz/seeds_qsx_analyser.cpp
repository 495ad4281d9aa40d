// Seed files for fuzz_qsx_analyser: the first byte picks the hotspot
// convention (bit 0), the rest is a compiled script built with the listing
// assembler.
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

namespace {

Bytes withConvention(std::uint8_t convention, const Bytes& script) {
    Bytes seed = {convention};
    seed.insert(seed.end(), script.begin(), script.end());
    return seed;
}

}  // namespace

std::vector<Bytes> qsxAnalyserSeeds() {
    // Rooms with loops, hotspots of every kind, edge hotspots, calls and jumps.
    const Bytes rooms = testing::qsxScript({
        "09 01 00", "0B", "0E 10 00", "0F 1B 00", "2C 39 00 04", "13", "2A",
        "26 6B 69 74 00", "0B", "10 2D 00", "13", "2A",
        "09 03 04", "0B", "0D 0A 00 14 00 1E 00 28 00 33 00 03", "13", "2A",
        "1C 00 08", "15 03 00",
        "1C 01 08", "15 03 00",
        "18 46 00", "0B", "12 03 00", "2C 00 00 00", "13", "2A",
        "09 00 24", "17 00",
    });
    // Operands of every variable-length kind.
    const Bytes operands = testing::qsxScript({
        "96 05 31 23 62 7C 23 63 32 B3",     // LOADSTRING with letter and grid values
        "1A 05 00 31 B2 00 00",              // STRCMP_NE_JMP
        "9B 05 12 7F 80",                    // XOR_OBFUSCATE
        "26 4D 55 23 61 7C 31 32 09 00",     // VIDEO_NAME with substitutions
        "3F 61 74 2E 71 73 78 00",           // LOADSCRIPT
        "39 31 32 23 61 B9",                 // GRID_SWAP
        "3A 31 A4",                          // PRINTSTRING
        "3B 01 0A 00 14 00 1E 00 28 00 00 00 03",  // HOTSPOT_SAVE_SLOT
        "53 0A 00 14 00 1E 00 28 00 00 00",  // HOTSPOT_OUTSIDE_RECT
        "56 78 56 34 12 02 01", "57 78 56 34 12", "40 0A 00 40 01",
        "45 00 00", "44 03 00", "2D 00 00 01", "30 00 00", "11 00 00",
        "0C 1B 00 00", "14 05 00 03", "32 05 00 07 00 00 00", "5A",
    });
    return {
        withConvention(0, rooms),
        withConvention(1, rooms),
        withConvention(0, operands),
        withConvention(1, Bytes{0x80, 0x0B, 0x13}),
        Bytes{0},
    };
}

}  // namespace tavrin::fuzzseeds
