// Audio events on Windows: a test without waiting, which a manual-reset
// event answers from the state it keeps, agrees with the system's event that
// the workers' multiple-object waits see, through every set and reset.

#include <windows.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "audio/audio_event.h"

namespace tavrin {
namespace {

bool systemSays(AudioEvent& event) {
    return WaitForSingleObject(static_cast<HANDLE>(event.nativeHandle()), 0) == WAIT_OBJECT_0;
}

TEST(AudioEventsOnWindows, AManualEventsTestAgreesWithTheSystemsEvent) {
    auto event = createAudioEvent(true);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(event->nativeHandle(), nullptr);
    struct Step {
        const char* what;
        void (AudioEvent::*change)();
        bool set;
    };
    const Step steps[] = {
        {"a set", &AudioEvent::set, true},       {"a second set", &AudioEvent::set, true},
        {"a reset", &AudioEvent::reset, false},  {"a second reset", &AudioEvent::reset, false},
        {"a set again", &AudioEvent::set, true}, {"a reset again", &AudioEvent::reset, false},
    };
    EXPECT_FALSE(event->wait(0));
    EXPECT_FALSE(systemSays(*event));
    for (const Step& step : steps) {
        ((*event).*step.change)();
        EXPECT_EQ(event->wait(0), step.set) << step.what;
        EXPECT_EQ(event->wait(0), step.set) << step.what << ", tested twice";
        EXPECT_EQ(systemSays(*event), step.set) << step.what;
        AudioEvent* const waits[] = {event.get()};
        EXPECT_EQ(waitForAnyEvent(waits, 0), step.set ? 0 : -1) << step.what;
    }
}

TEST(AudioEventsOnWindows, AnAutomaticEventIsTakenByTheTestThatFindsIt) {
    auto event = createAudioEvent(false);
    ASSERT_NE(event, nullptr);
    event->set();
    EXPECT_TRUE(event->wait(0));
    EXPECT_FALSE(event->wait(0));
    EXPECT_FALSE(systemSays(*event));
}

TEST(AudioEventsOnWindows, ASetFromAnotherThreadIsSeenByTestsAndWaits) {
    auto event = createAudioEvent(true);
    ASSERT_NE(event, nullptr);
    std::thread setter([&] { event->set(); });
    // The test without waiting sees it once the set is done: a limit for a
    // busy machine, not a time the set takes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!event->wait(0) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    setter.join();
    EXPECT_TRUE(event->wait(0));
    EXPECT_TRUE(event->wait(30000));
    AudioEvent* const waits[] = {nullptr, event.get()};
    EXPECT_EQ(waitForAnyEvent(waits, 30000), 1);

    std::thread resetter([&] { event->reset(); });
    resetter.join();
    EXPECT_FALSE(event->wait(0));
    EXPECT_FALSE(systemSays(*event));
}

}  // namespace
}  // namespace tavrin
