// Seed scripts for fuzz_qsx_input: input loops with every hotspot form, edge
// slots, list jumps and keys, and a microscope board.
#include "script/qsx_test_scripts.h"
#include "support/archive_fixtures.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> qsxInputSeeds() {
    qsxtest::Script loop;
    loop.setEdgeTop("t", 3).setEdgeLeft("t").setEdgeRight("t").setEdgeBottom("t", 4).nop().loopStart();
    loop.hotspotRect(10, 90, 200, 300, "t", 1).hotspotOutside(0, 80, 639, 399, "t");
    loop.strcmpJmp(true, 0x30, "12", "skip").hotspotFixed(0x0E, "t").hotspotFixed(0x30, "t").label("skip");
    loop.keyAction('a', "t").b(0x3B).b(1).w(0).w(80).w(100).w(200).to("t").b(2).loopEnd();
    loop.label("t").videoRef(1).nop().loopStart().loopEnd();

    Bytes board(1 + 49, 0);
    board[0] = 8;
    board[1] = 'B';
    board[49] = '2';
    board[25] = 'x';
    return {loop.finish(), board, Bytes{0x00, 0x0B, 0x15, 0x02, 0x00}};
}

}  // namespace tavrin::fuzzseeds
