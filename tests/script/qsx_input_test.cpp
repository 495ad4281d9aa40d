#include <gtest/gtest.h>

#include "core/log.h"
#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "support/qsx_test_access.h"
#include "qsx_test_scripts.h"

namespace tavrin {
namespace {

using qsxtest::Script;
using testing::TempDir;

// A 640x320 client maps one to one: client (x, y) is game (x, y + 80).
constexpr int W = 640;
constexpr int H = 320;

struct QsxInput : ::testing::Test {
    TempDir dir{"qsx-input"};

    QsxRuntime boot(const Script& script, std::int32_t policy) {
        testing::writeFileBytes(dir / "SCRIPT.QSX", script.finish());
        auto rt = loadQsxScript(dir / "SCRIPT.QSX", dir.path(), 0, 0, policy);
        EXPECT_TRUE(rt.ok());
        QsxRuntime runtime = std::move(rt.value());
        auto booted = runtime.boot();
        EXPECT_TRUE(booted.ok()) << (booted.ok() ? "" : booted.error());
        return runtime;
    }
};

// Targets used by the loops below; each leads to a loop of its own.
Script& targets(Script& s) {
    for (const char* name : {"a", "b", "c", "edge", "top", "left", "right"}) s.label(name).nop().loopStart().loopEnd();
    return s;
}

TEST_F(QsxInput, DosTestsTheEdgesAfterTheFirstLoopInstruction) {
    Script s;
    s.setEdgeLeft("left").nop().loopStart();
    s.hotspotRect(300, 300, 310, 310, "a", 0).hotspotRect(0, 80, 639, 399, "b", 0).loopEnd();
    targets(s);
    for (auto [policy, expected] : {std::pair{qsxPolicyDos, "left"}, std::pair{qsxPolicyWindows, "b"}}) {
        QsxRuntime rt = boot(s, policy);
        const auto hit = rt.handleClick(0, 120, W, H);
        ASSERT_TRUE(hit.has_value()) << policy;
        EXPECT_EQ(*hit, s.labels.at(expected)) << policy;
        // In the middle the second rectangle is hit under both policies.
        EXPECT_EQ(rt.handleClick(320, 120, W, H), s.labels.at("b"));
    }
}

TEST_F(QsxInput, RectangleEdgesAndOutsideHotspots) {
    Script s;
    s.nop().loopStart().hotspotRect(100, 150, 200, 250, "a", 1).hotspotOutside(100, 80, 200, 399, "b").loopEnd();
    targets(s);
    QsxRuntime rt = boot(s, qsxPolicyWindows);
    struct Case {
        int gameX, gameY;
        const char* target;
    };
    const Case cases[] = {{100, 150, "a"}, {200, 250, "a"}, {150, 200, "a"}, {99, 200, "b"},
                          {201, 200, "b"}, {150, 149, nullptr}, {150, 251, nullptr}};
    for (const auto& c : cases) {
        const auto hit = rt.handleClick(c.gameX, c.gameY - 80, W, H);
        if (c.target)
            EXPECT_EQ(hit, s.labels.at(c.target)) << c.gameX << "," << c.gameY;
        else
            EXPECT_EQ(hit, std::nullopt) << c.gameX << "," << c.gameY;
    }
    ASSERT_TRUE(rt.handleClick(150, 120, W, H).has_value());
    EXPECT_NE(logSnapshot().back().find(fmt::format(
                  "pointer (150,120) activated hotspot @0x0002 rect=(100,150..200,250), cursor=1, target=0x{:04X}",
                  s.labels.at("a"))),
              std::string::npos)
        << logSnapshot().back();
    EXPECT_FALSE(rt.handleClick(150, 171, W, H).has_value());
    EXPECT_NE(logSnapshot().back().find("pointer (150,171) missed every hotspot in loop 0x0001"), std::string::npos)
        << logSnapshot().back();
}

TEST_F(QsxInput, CursorsFollowThePolicy) {
    Script s;
    s.nop().loopStart().hotspotFixed(0x0E, "a").hotspotRect(300, 80, 400, 399, "b", 1).loopEnd();
    targets(s);
    QsxRuntime dos = boot(s, qsxPolicyDos);
    QsxRuntime win = boot(s, qsxPolicyWindows);
    // HOTSPOT_LEFT: kind 1 under both policies (its dos default 2 is mirrored).
    EXPECT_EQ(dos.cursorForPoint(10, 100, W, H), 1);
    EXPECT_EQ(win.cursorForPoint(10, 100, W, H), 1);
    // A rectangle with cursor byte 1: mirrored under "dos" only.
    EXPECT_EQ(dos.cursorForPoint(350, 100, W, H), 2);
    EXPECT_EQ(win.cursorForPoint(350, 100, W, H), 1);
    // Nothing there, or no client: the plain cursor.
    EXPECT_EQ(dos.cursorForPoint(600, 100, W, H), 5);
    EXPECT_EQ(dos.cursorForPoint(10, 100, 0, H), 5);
    EXPECT_EQ(dos.cursorForPoint(10, 100, W, 0), 5);
    EXPECT_EQ(dos.handleClick(10, 100, 0, 0), std::nullopt);
    // Under "windows" HOTSPOT_LEFT reaches to x 99, under "dos" to 63.
    EXPECT_EQ(dos.cursorForPoint(80, 100, W, H), 5);
    EXPECT_EQ(win.cursorForPoint(80, 100, W, H), 1);
}

TEST_F(QsxInput, EdgeSlotsNeedATargetAndWindowClicksNeverReachTheBars) {
    Script s;
    s.setEdgeTop("top", 0).setEdgeBottom("bottom0", 0).b(0x44).w(0).nop().loopStart().loopEnd();
    targets(s);
    s.label("bottom0");  // an address of 0 is never a target here: the bottom slot gets a real one
    QsxRuntime rt = boot(s, qsxPolicyDos);
    // The right slot was filled with target 0 and is inactive.
    EXPECT_EQ(rt.handleClick(639, 100, W, H), std::nullopt);
    // Window rows map to game rows 80-399 only: the top and bottom bars are out of reach.
    EXPECT_EQ(rt.handleClick(320, 0, W, H), std::nullopt);
    EXPECT_EQ(rt.handleClick(320, 319, W, H), std::nullopt);
    // The top bar is found directly in game coordinates.
    EXPECT_EQ(rt.topBarTarget(), s.labels.at("top"));
}

TEST_F(QsxInput, EdgeSlotOrderFollowsThePolicy) {
    // All four edge slots set; the loop itself is empty.
    Script s;
    s.setEdgeTop("top", 0).setEdgeBottom("bottom", 0).setEdgeRight("right").setEdgeLeft("left").nop().loopStart().loopEnd();
    s.label("bottom").nop();
    targets(s);
    struct Case {
        std::int32_t policy;
        int x, y;
        const char* target;
    };
    const Case cases[] = {
        // "windows": top, bottom, left, right; the side slots reach into the bars.
        {qsxPolicyWindows, 40, 40, "top"},
        {qsxPolicyWindows, 40, 200, "left"},
        {qsxPolicyWindows, 600, 450, "bottom"},
        {qsxPolicyWindows, 600, 200, "right"},
        {qsxPolicyWindows, 40, 400, "left"},  // row 400 is not yet the bottom slot
        // "dos": top, bottom, right, left; the side slots cover the band only.
        {qsxPolicyDos, 40, 40, "top"},
        {qsxPolicyDos, 40, 400, "bottom"},
        {qsxPolicyDos, 40, 200, "left"},
        {qsxPolicyDos, 600, 200, "right"},
        {qsxPolicyDos, 100, 200, nullptr},
    };
    for (const auto& c : cases) {
        QsxRuntime rt = boot(s, c.policy);
        const auto hit = QsxRuntimeTestAccess::hitTestLoop(rt, c.x, c.y);
        if (!c.target) {
            EXPECT_FALSE(hit.has_value()) << c.x << "," << c.y;
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << c.policy << " " << c.x << "," << c.y;
        EXPECT_EQ(hit->target(), s.labels.at(c.target)) << c.policy << " " << c.x << "," << c.y;
    }
}

TEST_F(QsxInput, TopBarIsOnlyTheFirstHitAndOnlyInTheBar) {
    Script s;
    s.setEdgeTop("top", 0).nop().loopStart().hotspotFixed(0x12, "a").loopEnd();
    targets(s);
    // "windows": HOTSPOT_CURRENT covers the whole screen and is met first.
    EXPECT_EQ(boot(s, qsxPolicyWindows).topBarTarget(), std::nullopt);
    // "dos": HOTSPOT_CURRENT covers only the band; the top slot is found.
    EXPECT_EQ(boot(s, qsxPolicyDos).topBarTarget(), s.labels.at("top"));
    Script bar;
    bar.nop().loopStart().hotspotRect(0, 0, 639, 60, "a", 0).loopEnd();
    targets(bar);
    EXPECT_EQ(boot(bar, qsxPolicyWindows).topBarTarget(), bar.labels.at("a"));
}

TEST_F(QsxInput, ConditionalJumpsInTheLoopUseTheCurrentVariables) {
    Script s;
    s.nop().loopStart().strcmpJmp(true, 0x30, "1", "skip").hotspotRect(0, 80, 639, 399, "a", 0).label("skip").loopEnd();
    s.label("set").inc(0x30).jmp("back");
    s.label("back").nop().loopStart().strcmpJmp(true, 0x30, "1", "skip2").hotspotRect(0, 80, 639, 399, "a", 0).label("skip2").keyAction('u', "unset").loopEnd();
    s.label("unset").b(0x20).w(0x30).jmp("back");  // DEC 0x30
    targets(s);
    QsxRuntime rt = boot(s, qsxPolicyWindows);
    EXPECT_EQ(rt.handleClick(320, 100, W, H), s.labels.at("a"));
    ASSERT_TRUE(rt.followTarget(s.labels.at("set")).ok());
    EXPECT_EQ(rt.handleClick(320, 100, W, H), std::nullopt);  // jumped over
    auto key = rt.handleKey('u');
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.value().has_value());
    EXPECT_EQ(rt.handleClick(320, 100, W, H), s.labels.at("a"));
}

TEST_F(QsxInput, KeysMatchExactlyAndRunTheirTarget) {
    Script s;
    s.nop().loopStart().keyAction('a', "go").loopEnd().label("go").videoRef(0x0042).nop().loopStart().loopEnd();
    QsxRuntime rt = boot(s, qsxPolicyDos);
    auto upper = rt.handleKey('A');
    ASSERT_TRUE(upper.ok());
    EXPECT_FALSE(upper.value().has_value());
    auto lower = rt.handleKey('a');
    ASSERT_TRUE(lower.ok()) << lower.error();
    ASSERT_TRUE(lower.value().has_value());
    ASSERT_EQ(lower.value()->videos.size(), 1u);
    EXPECT_EQ(lower.value()->videos[0].reference, 0x0042);
    const auto log = logSnapshot();
    bool logged = false;
    for (const auto& line : log) logged |= line.find("input key 0x41 ('A') at loop 0x0001") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(QsxInput, BrokenLoopsMissClicksAndFailKeys) {
    struct Case {
        Script script;
        std::string keyError;
    };
    Script open;  // no INPUTLOOPEND before the end of the script
    open.nop().loopStart().hotspotRect(0, 80, 639, 399, "x", 0).label("x");
    Script spin;  // a loop that jumps to itself
    spin.nop().loopStart().label("self").jmp("self");
    Script cut;  // a hotspot cut short by the end of the script
    cut.nop().loopStart().b(0x0D).w(0).w(0);
    const Case cases[] = {
        {open, "QSX key scan did not reach INPUTLOOPEND"},
        {spin, "QSX key scan did not reach INPUTLOOPEND"},
        {cut, "Truncated input loop at 0x0002"},
    };
    for (const auto& c : cases) {
        QsxRuntime rt = boot(c.script, qsxPolicyWindows);
        if (&c == &cases[0])
            EXPECT_EQ(rt.handleClick(320, 100, W, H), c.script.labels.at("x"));  // hotspots before the end still count
        else
            EXPECT_EQ(rt.handleClick(320, 100, W, H), std::nullopt);
        auto key = rt.handleKey('k');
        ASSERT_FALSE(key.ok());
        EXPECT_EQ(key.error(), c.keyError);
    }
    // Under "windows" a click that hits nothing in an unterminated loop never
    // reaches the edge slots.
    Script edgeOpen;
    edgeOpen.setEdgeLeft("t").nop().loopStart().label("t");
    QsxRuntime rt = boot(edgeOpen, qsxPolicyWindows);
    EXPECT_EQ(rt.handleClick(10, 100, W, H), std::nullopt);
}

TEST_F(QsxInput, NoActiveLoopMeansNoInput) {
    Script s;
    s.loopStart().hotspotFixed(0x12, "x").keyAction('k', "x").loopEnd().label("x").nop().loopStart().loopEnd();
    QsxRuntime rt = boot(s, qsxPolicyDos);
    ASSERT_EQ(rt.activeLoop(), 0);  // a loop at address 0 reads as none
    EXPECT_EQ(rt.handleClick(320, 100, W, H), std::nullopt);
    auto key = rt.handleKey('k');
    ASSERT_TRUE(key.ok());
    EXPECT_FALSE(key.value().has_value());
    // After the script ended nothing reacts either.
    Script ends;
    ends.nop().loopStart().keyAction('q', "q").hotspotFixed(0x12, "q").loopEnd().label("q").endScript();
    QsxRuntime ended = boot(ends, qsxPolicyDos);
    ASSERT_TRUE(ended.handleKey('q').ok());
    EXPECT_TRUE(ended.ended());
    EXPECT_EQ(ended.handleClick(320, 100, W, H), std::nullopt);
    EXPECT_FALSE(ended.handleKey('q').value().has_value());
}

}  // namespace
}  // namespace tavrin
