#include <gtest/gtest.h>

#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "qsx_test_scripts.h"

namespace tavrin {
namespace {

using qsxtest::Script;
using testing::TempDir;

// LOADSTRING with a one-byte variable operand: the computer's piece ('B') is
// written as the immediate 'B' + '0' (0x72), with the list's end mark.
Script placeComputerPieceAt(int cell) {
    return Script().b(0x96).b(static_cast<std::uint8_t>(25 + cell)).b(0x72 | 0x80);
}

TEST(QsxGameLogic, WritesTheComputersMoveIntoTheFirstFourVariables) {
    TempDir dir{"qsx-gamelogic"};
    Script s = placeComputerPieceAt(0);
    s.gameLogic(0).label("loop").loopStart().loopEnd().label("again").gameLogic(9).label("none").b(0x96).b(25).b(0x30 | 0x80).gameLogic(0).loopStart();
    testing::writeFileBytes(dir / "SCRIPT.QSX", s.finish());
    auto loaded = loadQsxScript(dir / "SCRIPT.QSX", dir.path(), 0, qsxPolicyWindows, 0);
    ASSERT_TRUE(loaded.ok());
    QsxRuntime rt = std::move(loaded.value());
    ASSERT_TRUE(rt.boot().ok());
    const std::uint8_t expected[] = {0, 0, 0, 1};  // from row 0 column 0 to row 0 column 1
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rt.variables()[i], expected[i]) << i;
    EXPECT_EQ(rt.lastMove(), (MicroscopeMove{0, 1, microscopeClone}));
    EXPECT_EQ(rt.microscopeState().turns, 1);

    // Mode 9 fails the run and leaves the counter alone.
    auto bad = rt.followTarget(s.labels.at("again"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "Microscope search mode is outside the recovered 0..8 strategy table");
    EXPECT_EQ(rt.microscopeState().turns, 1);

    // No computer piece left: no move, the previous move is written again.
    std::fill(rt.variables().begin(), rt.variables().begin() + 4, 0x55);
    ASSERT_TRUE(rt.followTarget(s.labels.at("none")).ok());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rt.variables()[i], expected[i]) << i;
    EXPECT_EQ(rt.microscopeState().turns, 2);
}

}  // namespace
}  // namespace tavrin
