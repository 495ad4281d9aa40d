#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "audio/audio_event.h"
#include "audio/audio_worker.h"
#include "audio_test_support.h"

namespace tavrin {
namespace {

using testing::AudioTest;
using testing::refuseThread;
using testing::LogWatch;

std::vector<int> exitCodes;
void recordExit(int code) { exitCodes.push_back(code); }

TEST_F(AudioTest, JoinWaitsForAWorkerThatEndsInTime) {
    AudioWorker worker;
    EXPECT_FALSE(worker.joinable());
    EXPECT_TRUE(joinAudioWorker(worker, 10, "pcm")) << "not joinable counts as stopped";

    auto release = createAudioEvent(true);
    std::atomic<bool> finished{false};
    startAudioWorker(worker, "pcm", [&] {
        release->wait(5000);
        finished = true;
    });
    EXPECT_TRUE(worker.joinable());
    release->set();
    EXPECT_TRUE(joinAudioWorker(worker, 3000, "pcm"));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(worker.joinable());
}

TEST_F(AudioTest, AWorkerThatEndedByItselfStaysJoinableUntilJoined) {
    AudioWorker worker;
    std::atomic<bool> ran{false};
    startAudioWorker(worker, "redbook", [&] { ran = true; });
    ASSERT_TRUE(testing::eventually([&] { return ran.load(); }));
    EXPECT_TRUE(worker.joinable());
    EXPECT_TRUE(joinAudioWorker(worker, 3000, "redbook"));
    EXPECT_FALSE(worker.joinable());
}

TEST_F(AudioTest, JoinTimeOutLogsAndEndsTheProcess) {
    exitCodes.clear();
    workerForcedExit = &recordExit;
    LogWatch log;
    AudioWorker worker;
    auto release = createAudioEvent(true);
    startAudioWorker(worker, "pcm", [&] { release->wait(10000); });

    EXPECT_FALSE(joinAudioWorker(worker, 30, "pcm"));
    EXPECT_EQ(exitCodes, std::vector<int>{1});
    EXPECT_EQ(log.texts("AUDIO"), std::vector<std::string>{"worker 'pcm' did not stop within 30ms; forcing exit"});

    // Only here, where the exit returned: the worker is still there to join.
    EXPECT_TRUE(worker.joinable());
    release->set();
    EXPECT_TRUE(waitForAudioWorker(worker, 3000));
}

// A worker that notes a step every millisecond until `moving` is cleared,
// then waits for `release` without noting anything.
void moveThenWait(std::atomic<bool>& moving, AudioEvent& release) {
    while (moving) {
        noteAudioWorkerProgress();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release.wait(20000);
}

// Clears `moving` once `after` has passed since `from`.
std::thread stopMovingAfter(std::atomic<bool>& moving, std::chrono::steady_clock::time_point from,
                            std::chrono::milliseconds after) {
    return std::thread([&moving, from, after] {
        std::this_thread::sleep_until(from + after);
        moving = false;
    });
}

TEST_F(AudioTest, AJoinWaitsPastTheLimitForAWorkerThatKeepsMoving) {
    // A worker slow to stop on a busy machine: it takes steps for twice the
    // limit before it ends.
    exitCodes.clear();
    workerForcedExit = &recordExit;
    LogWatch log;
    AudioWorker worker;
    std::atomic<bool> moving{true};
    startAudioWorker(worker, "pcm", [&] {
        while (moving) {
            noteAudioWorkerProgress();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper = stopMovingAfter(moving, start, std::chrono::milliseconds(2000));
    EXPECT_TRUE(joinAudioWorker(worker, 1000, "pcm"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    stopper.join();
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_FALSE(worker.joinable());
    EXPECT_TRUE(log.texts("AUDIO").empty());
}

TEST_F(AudioTest, AWorkerThatStopsMovingIsForcedOutALimitAfterItsLastStep) {
    exitCodes.clear();
    workerForcedExit = &recordExit;
    LogWatch log;
    AudioWorker worker;
    std::atomic<bool> moving{true};
    auto release = createAudioEvent(true);
    startAudioWorker(worker, "redbook", [&] { moveThenWait(moving, *release); });
    const auto start = std::chrono::steady_clock::now();
    // The limit is long beside the worker's 1 ms steps, so that a busy
    // machine's pause in the moving worker does not read as its end.
    std::thread stopper = stopMovingAfter(moving, start, std::chrono::milliseconds(900));
    EXPECT_FALSE(joinAudioWorker(worker, 300, "redbook"));
    // A limit after its last step, which came a step or so before 900 ms;
    // a limit counted from the join's start would end it near 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
    stopper.join();
    EXPECT_EQ(exitCodes, std::vector<int>{1});
    EXPECT_EQ(log.texts("AUDIO"), std::vector<std::string>{"worker 'redbook' did not stop within 300ms; forcing exit"});
    release->set();
    EXPECT_TRUE(waitForAudioWorker(worker, 3000));
}

TEST_F(AudioTest, AWorkerThatMovesButNeverStopsIsForcedOutAtTheCeiling) {
    exitCodes.clear();
    workerForcedExit = &recordExit;
    LogWatch log;
    AudioWorker worker;
    std::atomic<bool> moving{true};
    auto release = createAudioEvent(true);
    startAudioWorker(worker, "pcm", [&] { moveThenWait(moving, *release); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(joinAudioWorker(worker, 300, "pcm"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300 * audioJoinCeilingFactor));
    EXPECT_EQ(exitCodes, std::vector<int>{1});
    EXPECT_EQ(log.texts("AUDIO"),
              std::vector<std::string>{fmt::format("worker 'pcm' did not stop within {}ms; forcing exit",
                                                   300 * audioJoinCeilingFactor)});
    moving = false;
    release->set();
    EXPECT_TRUE(waitForAudioWorker(worker, 3000));
}

TEST_F(AudioTest, OtherSubsystemsJoinUnderTheirOwnTag) {
    exitCodes.clear();
    workerForcedExit = &recordExit;
    LogWatch log;
    AudioWorker worker;
    auto release = createAudioEvent(true);
    startAudioWorker(worker, "opl", [&] { release->wait(10000); });
    EXPECT_FALSE(joinWorkerOrExit(worker, 20, "opl", "MUSIC"));
    EXPECT_EQ(log.texts("MUSIC"), std::vector<std::string>{"worker 'opl' did not stop within 20ms; forcing exit"});
    release->set();
    EXPECT_TRUE(waitForAudioWorker(worker, 3000));
}

TEST_F(AudioTest, WhatEscapesAWorkerIsLoggedAndItStillCompletes) {
    LogWatch log;
    AudioWorker worker;
    startAudioWorker(worker, "pcm", [] { throw std::runtime_error("device vanished"); });
    EXPECT_TRUE(joinAudioWorker(worker, 3000, "pcm"));
    EXPECT_TRUE(log.has("worker 'pcm' failed: device vanished"));
}

TEST_F(AudioTest, AThreadThatCannotStartLeavesTheWorkerEmpty) {
    workerThreadLauncher = &refuseThread;
    AudioWorker worker;
    EXPECT_THROW(startAudioWorker(worker, "pcm", [] {}), std::system_error);
    EXPECT_FALSE(worker.joinable());
    EXPECT_TRUE(joinAudioWorker(worker, 10, "pcm"));
}

TEST(AudioEvents, ManualEventsStaySetAutoEventsWakeOneWait) {
    auto manual = createAudioEvent(true);
    ASSERT_NE(manual, nullptr);
    EXPECT_FALSE(manual->wait(0));
    manual->set();
    EXPECT_TRUE(manual->wait(0));
    EXPECT_TRUE(manual->wait(0));
    manual->reset();
    EXPECT_FALSE(manual->wait(5));

    auto automatic = createAudioEvent(false);
    automatic->set();
    EXPECT_TRUE(automatic->wait(0));
    EXPECT_FALSE(automatic->wait(0));

    // A test of several without waiting names the first set one in order,
    // skips null entries and clears only the automatic event it takes.
    auto other = createAudioEvent(false);
    AudioEvent* const none[] = {manual.get(), nullptr, other.get()};
    EXPECT_EQ(waitForAnyEvent(none, 0), -1);
    other->set();
    automatic->set();
    AudioEvent* const several[] = {manual.get(), nullptr, automatic.get(), other.get()};
    EXPECT_EQ(waitForAnyEvent(several, 0), 2);
    EXPECT_EQ(waitForAnyEvent(several, 0), 3);
    EXPECT_EQ(waitForAnyEvent(several, 0), -1);
    manual->set();
    EXPECT_EQ(waitForAnyEvent(several, 0), 0);
    EXPECT_EQ(waitForAnyEvent(several, 0), 0) << "a manual event stays set";
    manual->reset();

    // A set from another thread wakes a waiting one.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        manual->set();
    });
    EXPECT_TRUE(manual->wait(5000));
    setter.join();
}

}  // namespace
}  // namespace tavrin
