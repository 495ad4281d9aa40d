#include <gtest/gtest.h>

#include "script/qsx_runtime.h"
#include "script/qsx_solve.h"
#include "support/archive_fixtures.h"
#include "qsx_test_scripts.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using qsxtest::Script;
using testing::TempDir;

// A small game: a hall with a door to a study, where a puzzle child script
// waits behind a key.
Script hallAndStudy() {
    return Script()
        .videoRef(0x0001)
        .label("hall")
        .loopStart()
        .hotspotRect(100, 100, 200, 200, "study", 3)
        .keyAction('q', "quit")
        .keyAction('p', "puzzle")
        .loopEnd()
        .label("study")
        .playSong(0x4C00)
        .videoRef(0x0002)
        .videoRef(0x0003)
        .loopStart()
        .loopEnd()
        .label("quit")
        .videoRef(0x0009)
        .endScript()
        .label("puzzle")
        .loadScript("AT.QSX")
        .label("solved")
        .loopStart()
        .loopEnd();
}

// The puzzle: its solving target queues one video and waits again, so SOLVE
// repeats it; "give up" returns to the hall's script.
Script puzzle() {
    return Script()
        .nop()
        .loopStart()
        .keyAction('g', "giveup")
        .loopEnd()
        .label("solve")
        .videoRef(0x0100)
        .jmp("wait")
        .label("giveup")
        .returnScript(9)
        .label("wait")
        .nop()
        .loopStart()
        .loopEnd();
}

struct QsxBoot : ::testing::Test {
    TempDir dir{"qsx-boot"};

    QsxRuntime load(const Script& main) {
        testing::writeFileBytes(dir / "SCRIPT.QSX", main.finish());
        auto rt = loadQsxScript(dir / "SCRIPT.QSX", dir.path(), 0, 0, 0);
        EXPECT_TRUE(rt.ok()) << (rt.ok() ? "" : rt.error());
        return std::move(rt.value());
    }

    std::uint32_t writePuzzle(std::string_view name, const Script& script) {
        const auto bytes = script.finish();
        testing::writeFileBytes(dir / name, bytes);
        return fnv1a32(bytes);
    }
};

TEST_F(QsxBoot, BootStopsAtTheFirstLoopWithItsVideos) {
    const Script main = hallAndStudy();
    QsxRuntime rt = load(main);
    auto boot = rt.boot();
    ASSERT_TRUE(boot.ok()) << boot.error();
    EXPECT_EQ(rt.activeLoop(), main.labels.at("hall"));
    ASSERT_EQ(boot.value().videos.size(), 1u);
    EXPECT_EQ(boot.value().videos[0].reference, 0x0001);
    EXPECT_EQ(boot.value().commands.size(), 1u);
    EXPECT_FALSE(boot.value().ended);
    EXPECT_TRUE(rt.pendingVideos().empty());
    EXPECT_TRUE(rt.pendingCommands().empty());
}

TEST_F(QsxBoot, BootThatEndsFirstIsAnError) {
    QsxRuntime rt = load(Script().videoRef(1).endScript());
    auto boot = rt.boot();
    ASSERT_FALSE(boot.ok());
    EXPECT_EQ(boot.error(), "SCRIPT.QSX ended before its first input loop");
}

TEST_F(QsxBoot, FollowTargetRunsToTheNextLoopOrTheEnd) {
    const Script main = hallAndStudy();
    QsxRuntime rt = load(main);
    ASSERT_TRUE(rt.boot().ok());
    auto study = rt.followTarget(main.labels.at("study"));
    ASSERT_TRUE(study.ok()) << study.error();
    EXPECT_EQ(study.value().videos.size(), 2u);
    ASSERT_EQ(study.value().commands.size(), 3u);
    EXPECT_EQ(study.value().commands[0].index(), 5u);  // play song first, then the two videos
    EXPECT_FALSE(study.value().ended);
    const auto studyLoop = rt.activeLoop();
    EXPECT_NE(studyLoop, main.labels.at("hall"));

    auto quit = rt.followTarget(main.labels.at("quit"));
    ASSERT_TRUE(quit.ok());
    EXPECT_TRUE(quit.value().ended);
    EXPECT_EQ(quit.value().videos.size(), 1u);
    EXPECT_EQ(rt.activeLoop(), studyLoop);  // an ended run keeps the last loop
}

TEST_F(QsxBoot, SolveRefusesOutsideAPuzzle) {
    QsxRuntime rt = load(hallAndStudy());
    ASSERT_TRUE(rt.boot().ok());
    const QsxSolveEntry table[] = {{"script.qsx", 0x12345678, 0x0010}};
    auto solved = rt.consoleSolve(table);
    ASSERT_FALSE(solved.ok());
    EXPECT_EQ(solved.error(), "No active puzzle to solve");
}

TEST_F(QsxBoot, SolveFindsTheRowByLowerCaseNameAndChecksTheDigest) {
    const Script main = hallAndStudy();
    const Script p = puzzle();
    const std::uint32_t digest = writePuzzle("AT.QSX", p);
    QsxRuntime rt = load(main);
    ASSERT_TRUE(rt.boot().ok());
    ASSERT_TRUE(rt.handleKey('p').ok());
    ASSERT_TRUE(rt.inChildScript());

    const QsxSolveEntry otherName[] = {{"hm.qsx", digest, p.labels.at("solve")}};
    auto noRow = rt.consoleSolve(otherName);
    ASSERT_FALSE(noRow.ok());
    EXPECT_EQ(noRow.error(), "No solve entry for at.qsx");

    const QsxSolveEntry wrongDigest[] = {{"at.qsx", digest ^ 1, p.labels.at("solve")}};
    auto stale = rt.consoleSolve(wrongDigest);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), "SOLVE does not recognize this version of at.qsx");

    // "at.qsx" stays in the puzzle after its target: four runs in all.
    const QsxSolveEntry table[] = {{"at.qsx", digest, p.labels.at("solve")}};
    auto solved = rt.consoleSolve(table);
    ASSERT_TRUE(solved.ok()) << solved.error();
    EXPECT_EQ(solved.value().videos.size(), 4u);
    EXPECT_EQ(solved.value().commands.size(), 4u);
    EXPECT_EQ(rt.activeLoop(), p.labels.at("wait") + 1);
}

TEST_F(QsxBoot, SolveOfAScriptThatReturnsRunsOnce) {
    // hm.qsx: the solving target returns to the parent at once.
    const Script hm = Script().nop().loopStart().loopEnd().label("solve").videoRef(7).returnScript(1);
    const std::uint32_t digest = writePuzzle("hm.qsx", hm);
    Script m = Script().loadScript("hm.qsx").loopStart().loopEnd();
    QsxRuntime rt = load(m);
    ASSERT_TRUE(rt.boot().ok());
    const QsxSolveEntry table[] = {{"hm.qsx", digest, hm.labels.at("solve")}};
    auto solved = rt.consoleSolve(table);
    ASSERT_TRUE(solved.ok()) << solved.error();
    EXPECT_EQ(solved.value().videos.size(), 1u);
    EXPECT_FALSE(rt.inChildScript());
    EXPECT_EQ(rt.variables()[0x102], 1);
}

TEST_F(QsxBoot, SolveIsAllOrNothing) {
    // The second pass of the target fails: nothing of SOLVE stays.
    const Script at = Script()
                          .nop()
                          .loopStart()
                          .loopEnd()
                          .label("solve")
                          .inc(0x20)
                          .inc(0x120)
                          .strcmpJmp(true, 0x20, "2", "fail")
                          .loopStart()
                          .loopEnd()
                          .label("fail")
                          .ret(0);
    const std::uint32_t digest = writePuzzle("at.qsx", at);
    QsxRuntime rt = load(Script().loadScript("at.qsx"));
    ASSERT_TRUE(rt.boot().ok());
    const auto loopBefore = rt.activeLoop();
    const QsxSolveEntry table[] = {{"at.qsx", digest, at.labels.at("solve")}};
    auto solved = rt.consoleSolve(table);
    ASSERT_FALSE(solved.ok());
    EXPECT_NE(solved.error().find("empty QSX call stack"), std::string::npos) << solved.error();
    EXPECT_EQ(rt.variables()[0x20], 0);
    EXPECT_EQ(rt.variables()[0x120], 0);
    EXPECT_EQ(rt.activeLoop(), loopBefore);
    EXPECT_TRUE(rt.inChildScript());
}

TEST_F(QsxBoot, GrateSolveSetsTheGrateVariablesFirst) {
    // The grate's solution is set up in variables 0-5 before its target runs.
    const Script grate = Script().nop().loopStart().loopEnd().label("solve").returnScript(0);
    const std::uint32_t digest = writePuzzle("GRATE.QSX", grate);
    QsxRuntime rt = load(Script().loadScript("grate.qsx").loopStart().loopEnd());
    ASSERT_TRUE(rt.boot().ok());
    const QsxSolveEntry table[] = {{"grate.qsx", digest, grate.labels.at("solve")}};
    ASSERT_TRUE(rt.consoleSolve(table).ok());
    const std::uint8_t expected[] = {1, 1, 2, 1, 0, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rt.variables()[i], expected[i]) << i;
}

TEST(QsxSolveTable, DigestsComeFromData) {
    const auto digests = parseQsxSolveDigests(
        "# digests of the game's puzzle scripts\n"
        "AT.QSX 0x0000beef\n"
        "hm.qsx 1234abcd  # with a comment\n"
        "bad.qsx nothex\n"
        "short.qsx\n"
        "long.qsx 123456789\n");
    EXPECT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests.at("at.qsx"), 0xBEEFu);
    EXPECT_EQ(digests.at("hm.qsx"), 0x1234ABCDu);
    // The built-in rows: names and targets are fixed, twenty of them.
    const auto table = qsxSolveTable();
    ASSERT_EQ(table.size(), 20u);
    EXPECT_EQ(table[0].script, "at.qsx");
    EXPECT_EQ(table[0].target, 0x0736);
    EXPECT_EQ(table[9].script, "grate.qsx");
    EXPECT_EQ(table[19].target, 0x0235);
}

TEST(QsxSolveTable, Fnv1aIsTheStandardOne) {
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(fnv1a32({}), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32(a), 0xE40C292Cu);
    const std::string foobar = "foobar";
    EXPECT_EQ(fnv1a32(std::span(reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size())), 0xBF9CF968u);
}

}  // namespace
}  // namespace tavrin
