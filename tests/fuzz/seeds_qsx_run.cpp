// Seed files for fuzz_qsx_run: the first byte holds the options (policies,
// input after the run, seed), the rest is a script written with the test builder.
#include <cstdint>
#include <vector>

#include "support/qsx_script_builder.h"

namespace tavrin::fuzzseeds {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes withOptions(std::uint8_t options, const test::QsxScriptBuilder& script) {
    Bytes seed = {options};
    seed.insert(seed.end(), script.bytes().begin(), script.bytes().end());
    return seed;
}

}  // namespace

std::vector<Bytes> qsxRunSeeds() {
    std::vector<Bytes> seeds;

    // A room: flags, a video, a song, a loop with hotspots, keys and edges.
    test::QsxScriptBuilder room;
    room.op(0x03).videoRef(0x0401).opWord(0x08, 0x4C00);
    room.op(0x2C).word(0x0030).byte(0);                     // SET_HOTSPOT_TOP
    room.opWord(0x45, 0x0030);                               // SET_HOTSPOT_LEFT
    const std::uint16_t loop = room.here();
    room.inputLoop();
    room.op(0x0D).word(100).word(100).word(300).word(300).word(0x0030).byte(3);
    room.opWord(0x0E, 0x0030).opWord(0x10, 0x0030);
    room.op(0x0C).byte('a').word(0x0030);
    room.op(0x13);
    while (room.here() < 0x30) room.op(0x00);
    room.opVar(0x1F, 5).opWord(0x1C, 0x0402).jmp(loop);
    seeds.push_back(withOptions(0x04, room));   // a click at the left edge, "dos"
    seeds.push_back(withOptions(0x79, room));   // a click in the middle, "windows"
    seeds.push_back(withOptions(0x08, room));   // the key 'a'

    // Variables and lists: LOADSTRING, comparisons, GRID_SWAP, XOR, PRINTSTRING.
    test::QsxScriptBuilder lists;
    lists.loadString(10, "123").loadString(0x300, "#a|12", true);
    lists.listJump(0x23, 10, "123", 0);
    lists.listJump(0x34, 10, "000", 0);
    lists.op(0x39).raw({'0', '0', '9', '9'});
    lists.opVar(0x1B, 20).raw({0x7F, 0xFF});
    lists.op(0x3A).values("12$3");
    lists.opVar(0x14, 4).byte(3).opVar(0x3E, 4).byte(2);
    lists.varVar(0x32, 4, 10).word(0);
    lists.call(lists.here() + 3).inputLoop();
    seeds.push_back(withOptions(2, lists));

    // Calls, returns and the microscope opponent.
    test::QsxScriptBuilder calls;
    calls.call(6).opByte(0x42, 3).inputLoop();
    calls.ret(1);
    seeds.push_back(withOptions(3, calls));

    // Names, child scripts and saves (none of them found).
    test::QsxScriptBuilder names;
    names.op(0x26).text("mu#a").op(0x3F).text("child.qsx").opVar(0x2F, 0).op(0x3C).inputLoop();
    seeds.push_back(withOptions(0, names));

    // Ends at once.
    seeds.push_back(Bytes{0, 0x2A});
    return seeds;
}

}  // namespace tavrin::fuzzseeds
