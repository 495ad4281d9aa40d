// Seed files for fuzz_qsx_assembler: listings as the listing writer prints
// them, hand-edited ones and a few broken lines.
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/qsx_script.h"
#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"

namespace tavrin::fuzzseeds {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::vector<Bytes> qsxAssemblerSeeds() {
    const Bytes room = testing::qsxScript({
        "09 01 00", "0B", "0E 10 00", "0D 0A 00 14 00 1E 00 28 00 33 00 03", "2C 39 00 04", "13",
        "26 4D 55 23 61 00", "96 05 31 23 62 B3", "15 03 00",
    });
    return {
        textBytes(writeQsxListing(analyseQsxBytes(room, "ROOM.QSX", {}, 0))),
        textBytes(writeQsxListing(analyseQsxBytes(room, "ROOM.QSX", {}, 1))),
        textBytes("; edited\n0000  09 12 34 VIDEOREF\n 0003 indented\n0003  0b\n0004  2a 00 ff\n"),
        textBytes("0000  00\n0002  00\n"),
        textBytes("0x00  00\n"),
        textBytes("0000\r\n"),
    };
}

}  // namespace tavrin::fuzzseeds
