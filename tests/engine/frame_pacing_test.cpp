#include <cmath>
#include <limits>

#include "engine_test_support.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::EngineTest;
using testing::FakeClock;
using testing::RecordingBackend;
using Kind = PresentDecision::Kind;

TEST(FrameInterval, RatesGiveWholeMicrosecondPeriods) {
    const struct {
        double rate;
        std::int64_t micros;
    } cases[] = {
        {0.0, 41666},
        {-5.0, 41666},
        {std::nan(""), 41666},
        {std::numeric_limits<double>::infinity(), 41666},
        {24.0, 41666},
        {15.0, 66666},
        {60.0, 16666},
        {2000000.0, 1},
        {1e12, 1},
        {1e-20, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(frameInterval(c.rate), c.micros) << c.rate;
}

TEST(DisplayPeriod, FollowsTheRefreshRate) {
    EXPECT_EQ(displayPeriod(144), 6944);
    EXPECT_EQ(displayPeriod(60), 16666);
    EXPECT_EQ(displayPeriod(0), 1000000);
    EXPECT_EQ(displayPeriod(-3), 1000000);
}

struct PacingTest : EngineTest {
    EngineTime start = EngineTime{} + 10s;
    PresentDecision decide(bool force, std::chrono::microseconds elapsed, bool ghost = false, bool quitting = false) {
        state.lastPresent = start;
        return decidePresent(state, force, quitting, ghost, start + elapsed, 16666);
    }
};

TEST_F(PacingTest, FirstPresentAfterStartIsAlwaysDue) {
    state.redraw = false;
    const PresentDecision d = decidePresent(state, false, false, false, FakeClock::now, 16666);
    EXPECT_EQ(d.kind, Kind::draw);
}

TEST_F(PacingTest, QuittingNeverDrawsNorWaits) {
    EXPECT_EQ(decide(true, 100ms, false, true).kind, Kind::skip);
}

TEST_F(PacingTest, WaitsForTheRestOfTheDisplayPeriodEvenWithARedrawRequest) {
    state.redraw = true;
    const PresentDecision d = decide(false, 5000us);
    EXPECT_EQ(d.kind, Kind::wait);
    EXPECT_EQ(d.waitMilliseconds, 11u);  // 11,666 us truncated
}

TEST_F(PacingTest, AnimatedViewDrawsAtTheClipRateUnlessARedrawIsRequested) {
    state.viewAnimation.active = true;
    state.viewAnimation.start = start;  // the frame shown was presented on time
    state.animationRate = 15.0;
    state.redraw = false;
    PresentDecision d = decide(false, 20000us);
    EXPECT_EQ(d.kind, Kind::wait);
    EXPECT_EQ(d.waitMilliseconds, 46u);  // 66,666 - 20,000
    EXPECT_EQ(decide(false, 66666us).kind, Kind::draw);
    state.redraw = true;
    EXPECT_EQ(decide(false, 20000us).kind, Kind::draw);
}

TEST_F(PacingTest, AnimatedViewWakesWhenTheNextFrameIsDueNotAPeriodAfterALatePresent) {
    state.viewAnimation.active = true;
    state.animationRate = 15.0;
    state.redraw = false;
    const struct {
        std::chrono::microseconds presentLate;  // how long after the frame's start it was shown
        std::chrono::microseconds elapsed;      // since that present
        std::uint32_t wait;
    } cases[] = {
        {0us, 20000us, 46u},      // on time: the rest of the clip period
        {5000us, 20000us, 41u},   // 66,666 - 5,000 - 20,000: the frame clock, not the present
        {30000us, 20000us, 16u},  // 66,666 - 50,000
        {60000us, 20000us, 0u},   // the next frame is already due
    };
    for (const auto& c : cases) {
        state.viewAnimation.start = start - c.presentLate;
        const PresentDecision d = decide(false, c.elapsed);
        EXPECT_EQ(d.kind, Kind::wait) << c.presentLate.count();
        EXPECT_EQ(d.waitMilliseconds, c.wait) << c.presentLate.count();
    }
    // A still view keeps its display-period wait whatever the animation clock says.
    state.viewAnimation.active = false;
    state.viewAnimation.start = start - 60000us;
    EXPECT_EQ(decide(false, 10000us).waitMilliseconds, 6u);
}

TEST_F(PacingTest, StillViewDrawsOncePerDisplayPeriod) {
    state.redraw = false;
    EXPECT_EQ(decide(false, 16665us).kind, Kind::wait);
    EXPECT_EQ(decide(false, 16666us).kind, Kind::draw);
}

TEST_F(PacingTest, ForcedPresentsNeverWait) {
    state.redraw = false;
    state.raycast.active = true;
    EXPECT_EQ(decide(true, 0us).kind, Kind::draw);
}

TEST_F(PacingTest, UnchangedDungeonViewWaitsAtLeastOneMillisecond) {
    state.raycast.active = true;
    state.redraw = false;
    PresentDecision d = decide(false, 1s);
    EXPECT_EQ(d.kind, Kind::wait);
    EXPECT_EQ(d.waitMilliseconds, 16u);
    d = decidePresent(state, false, false, false, start + 1s, 500);  // 2000 Hz display
    EXPECT_EQ(d.waitMilliseconds, 1u);
    // The ghost on screen keeps the dungeon view drawing.
    EXPECT_EQ(decide(false, 1s, true).kind, Kind::draw);
    state.redraw = true;
    EXPECT_EQ(decide(false, 1s).kind, Kind::draw);
}

TEST_F(PacingTest, LastPresentAheadOfTheClockWaitsAtMostOnePeriod) {
    state.redraw = false;
    state.lastPresent = start + 10s;
    const PresentDecision d = decidePresent(state, false, false, false, start, 16666);
    EXPECT_EQ(d.kind, Kind::wait);
    EXPECT_EQ(d.waitMilliseconds, 16u);
}

TEST_F(PacingTest, APresentALittleLateCountsTheNextPeriodFromWhenItWasDue) {
    const EngineTime due = start + 16666us;
    const struct {
        const char* what;
        bool force;
        bool animating;
        std::chrono::microseconds elapsed;
        EngineTime slot;
    } cases[] = {
        {"on time", false, false, 16666us, due},
        {"late by 0.7 ms", false, false, 17366us, due},
        {"late by just under half a period", false, false, 16666us + 8332us, due},
        {"late by half a period", false, false, 16666us + 8333us, start + 16666us + 8333us},
        {"after an idle second", false, false, 1s, start + 1s},
        {"forced", true, false, 17000us, start + 17000us},
        {"forced early", true, false, 5000us, start + 5000us},
        {"an animation at the clip rate", false, true, 66666us + 700us, start + 66666us + 700us},
    };
    state.redraw = true;
    state.animationRate = 15.0;
    for (const auto& c : cases) {
        state.viewAnimation.active = c.animating;
        state.viewAnimation.start = start;
        const PresentDecision d = decide(c.force, c.elapsed);
        ASSERT_EQ(d.kind, Kind::draw) << c.what;
        EXPECT_EQ(d.slot, c.slot) << c.what;
    }
    // The first present after start-up starts the beat.
    state.viewAnimation.active = false;
    state.lastPresent = EngineTime{};
    const PresentDecision first = decidePresent(state, false, false, false, start, 16666);
    EXPECT_EQ(first.kind, Kind::draw);
    EXPECT_EQ(first.slot, start);
}

TEST_F(PacingTest, WakesThatComeLateStillPresentAtTheDisplayRate) {
    // A view that changes all the time (the dungeon while the player turns),
    // on a 60 Hz display, where every wait ends 1.5 ms after it was asked to
    // and a render takes 2 ms: a second of it shows 60 pictures (58 if each
    // present counted from when it came), none closer than half a period to
    // the one before.
    static std::vector<std::uint32_t> waits;
    waits.clear();
    state.platform.waitForInput = [](std::uint32_t ms) {
        waits.push_back(ms);
        FakeClock::advance(std::chrono::milliseconds(ms) + 1500us);
    };
    state.platform.refreshRate = [](const EngineState&) { return 60; };
    state.raycast.active = true;
    initialiseActiveRenderer(state);
    RecordingBackend::renderCost = 2ms;
    RecordingBackend::calls.clear();
    const EngineTime begin = FakeClock::now;
    std::vector<EngineTime> shown;
    while (FakeClock::now - begin < 1s) {
        state.redraw = true;
        const std::size_t before = RecordingBackend::calls.size();
        presentFrame(state, false);
        if (RecordingBackend::calls.size() > before) shown.push_back(FakeClock::now - 2ms);
    }
    EXPECT_EQ(shown.size(), 60u);
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i] - shown[i - 1], 8333us) << i;
    EXPECT_FALSE(waits.empty());
}

TEST_F(PacingTest, RenderRateCountsOnlyTheTimeInsideTheBackEnd) {
    EngineTime t = start;
    for (int i = 0; i < 30; ++i) {
        recordPresent(state, t, t, t + 2ms);  // 2 ms of rendering every 20 ms
        EXPECT_EQ(state.lastPresent, t);
        EXPECT_FALSE(state.redraw);
        t += 20ms;
    }
    // The window closed after 0.5 s (frame 26 ended at 502 ms): 26 frames in 52 ms.
    EXPECT_NEAR(state.measuredFps, 500.0, 1e-6);
    EXPECT_EQ(state.renderedFrames, 4u);
}

TEST_F(PacingTest, PresentFrameDrawsThroughTheReadyBackEndAndWaitsOtherwise) {
    static std::vector<std::uint32_t> waits;
    waits.clear();
    state.platform.waitForInput = [](std::uint32_t ms) { waits.push_back(ms); };
    state.platform.refreshRate = [](const EngineState&) { return 50; };  // 20,000 us

    presentFrame(state, false);  // no back end ready: nothing drawn, but the loop waits
    EXPECT_TRUE(RecordingBackend::calls.empty());
    EXPECT_EQ(waits, std::vector<std::uint32_t>{20});
    EXPECT_TRUE(state.redraw);
    waits.clear();

    initialiseActiveRenderer(state);
    RecordingBackend::calls.clear();
    RecordingBackend::renderCost = 3ms;
    presentFrame(state, false);
    ASSERT_EQ(RecordingBackend::calls, std::vector<std::string>{"frame 0"});
    EXPECT_EQ(state.lastPresent, FakeClock::now - 3ms);

    FakeClock::advance(5ms);
    presentFrame(state, false);
    EXPECT_EQ(waits, std::vector<std::uint32_t>{12});  // 20 - 8 ms
    EXPECT_EQ(RecordingBackend::calls.size(), 1u);

    state.raycast.active = true;
    presentFrame(state, true);
    EXPECT_EQ(RecordingBackend::calls.back(), "raycast 0");

    state.window.quitRequested = true;
    presentFrame(state, true);
    EXPECT_EQ(RecordingBackend::calls.size(), 2u);
}

}  // namespace
}  // namespace tavrin
