// Also built and run under ThreadSanitizer on its own (tavrin_tsan_tests).
#include "dungeon/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A number per thread, handed out the first time the thread asks, so threads
// can be told apart even when the system reuses their identifiers.
std::atomic<int> nextThreadSerial{1};
int threadSerial() {
    thread_local const int serial = nextThreadSerial++;
    return serial;
}

// Counts threads that ran a pool task and have since ended.
std::atomic<int> endedTaskThreads{0};
struct ThreadEndCounter {
    ~ThreadEndCounter() { ++endedTaskThreads; }
};
void countThreadEnd() {
    thread_local ThreadEndCounter counter;
    (void)counter;
}

std::vector<int> serialsOf(ThreadPool& pool, std::uint32_t n) {
    std::vector<int> serials(n, 0);
    pool.dispatch(n, [&](int i) { serials[i] = threadSerial(); });
    return serials;
}

TEST(ThreadPool, RunsEachIndexOnceOnItsOwnWorkerAndWaitsForAll) {
    ThreadPool pool;
    std::vector<std::atomic<int>> calls(4);
    std::vector<int> serials(4, 0);
    std::vector<std::atomic<bool>> finished(4);
    pool.dispatch(4, [&](int i) {
        ++calls[i];
        serials[i] = threadSerial();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
        finished[i] = true;
    });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i], 1) << i;
        EXPECT_TRUE(finished[i]) << "returned before index " << i << " was done";
    }
    std::set<int> distinct(serials.begin(), serials.end());
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(distinct.count(threadSerial()), 0u) << "the dispatching thread runs no task";
    EXPECT_EQ(pool.workerCount(), 4u);
}

TEST(ThreadPool, KeepsItsWorkersForTheSameCountAndReplacesThemForAnother) {
    ThreadPool pool;
    const std::vector<int> first = serialsOf(pool, 3);
    EXPECT_EQ(serialsOf(pool, 3), first);
    EXPECT_EQ(serialsOf(pool, 3), first);

    const std::vector<int> five = serialsOf(pool, 5);
    EXPECT_EQ(pool.workerCount(), 5u);
    EXPECT_EQ(std::set<int>(five.begin(), five.end()).size(), 5u);
    for (int serial : five) EXPECT_EQ(std::count(first.begin(), first.end(), serial), 0) << "a new thread each";

    std::vector<std::atomic<int>> calls(5);
    pool.dispatch(5, [&](int i) { ++calls[i]; });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i], 1);
}

TEST(ThreadPool, RethrowsTheLowestIndexThatThrewAndStaysUsable) {
    ThreadPool pool;
    try {
        pool.dispatch(4, [](int i) {
            if (i == 3) throw std::runtime_error("task 3");
            if (i == 1) {
                // Let task 3 fail first: the index decides, not the order.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                throw std::runtime_error("task 1");
            }
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "task 1");
    }
    std::atomic<int> ran{0};
    EXPECT_NO_THROW(pool.dispatch(4, [&](int) { ++ran; }));
    EXPECT_EQ(ran, 4);
}

TEST(ThreadPool, AnEmptyCallableFailsLikeAThrowingTask) {
    ThreadPool pool;
    EXPECT_THROW(pool.dispatch(2, std::function<void(int)>{}), std::bad_function_call);
    std::atomic<int> ran{0};
    pool.dispatch(2, [&](int) { ++ran; });
    EXPECT_EQ(ran, 2);
}

TEST(ThreadPool, DispatchOfZeroCallsNothing) {
    ThreadPool fresh;
    int calls = 0;
    fresh.dispatch(0, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);

    ThreadPool used;
    serialsOf(used, 3);
    used.dispatch(0, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(used.workerCount(), 0u);
    EXPECT_EQ(serialsOf(used, 2).size(), 2u) << "usable again afterwards";
}

TEST(ThreadPool, DestructionJoinsEveryWorker) {
    { ThreadPool idle; }  // never dispatched: nothing to join
    const int before = endedTaskThreads;
    {
        ThreadPool pool;
        pool.dispatch(6, [](int) { countThreadEnd(); });
        EXPECT_EQ(endedTaskThreads, before);
    }
    EXPECT_EQ(endedTaskThreads, before + 6);
}

TEST(ThreadPool, StopEndsTheWorkersAndTheNextDispatchStartsNewOnes) {
    ThreadPool pool;
    const int before = endedTaskThreads;
    pool.dispatch(2, [](int) { countThreadEnd(); });
    pool.stop();
    EXPECT_EQ(pool.workerCount(), 0u);
    EXPECT_EQ(endedTaskThreads, before + 2);
    std::atomic<int> ran{0};
    pool.dispatch(2, [&](int) { ++ran; });
    EXPECT_EQ(ran, 2);
}

TEST(ThreadPool, ManyDispatchesHandEveryIndexOverOnce) {
    ThreadPool pool;
    std::vector<int> sums(8, 0);
    for (int round = 0; round < 2000; ++round) {
        pool.dispatch(8, [&](int i) { sums[i] += i + 1; });  // each index touches only its slot
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sums[i], 2000 * (i + 1));
}

// A wake-up lost between a worker and the dispatching thread leaves both
// asleep for good. A lost wake-up is rare (the standard library's wait lost
// one in about a million dispatches here), so this makes many back-to-back
// dispatches to one worker, where each side goes to sleep just as the other
// wakes it.
TEST(ThreadPool, BackToBackDispatchesToOneWorkerLoseNoWakeUp) {
    ThreadPool pool;
    long long sum = 0;
    constexpr int rounds = 2'000'000;
    for (int round = 0; round < rounds; ++round) pool.dispatch(1, [&](int) { ++sum; });
    EXPECT_EQ(sum, rounds);
}

// The threads that ran each strip of a run.
std::vector<int> stripSerials(ThreadPool& pool, std::uint32_t workers, std::uint32_t strips) {
    std::vector<int> serials(strips, 0);
    pool.runStrips(workers, strips, [&](int i) { serials[i] = threadSerial(); });
    return serials;
}

TEST(ThreadPoolStrips, EveryStripRunsOnceOnTheCallerOrAWorkerAndAllAreDoneOnReturn) {
    ThreadPool pool;
    for (const std::uint32_t strips : {1u, 2u, 3u, 7u, 8u, 40u, 1000u}) {
        std::vector<std::atomic<int>> calls(strips);
        std::vector<std::atomic<bool>> finished(strips);
        std::vector<int> serials(strips, 0);
        pool.runStrips(3, strips, [&](int i) {
            ++calls[i];
            serials[i] = threadSerial();
            if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            finished[i] = true;
        });
        for (std::uint32_t i = 0; i < strips; ++i) {
            ASSERT_EQ(calls[i], 1) << strips << " strips, strip " << i;
            ASSERT_TRUE(finished[i]) << "returned before strip " << i << " of " << strips << " was done";
        }
        const std::set<int> threads(serials.begin(), serials.end());
        EXPECT_LE(threads.size(), std::min<std::size_t>(strips, 4)) << strips << " strips: the caller and 3 workers";
        EXPECT_EQ(pool.workerCount(), 3u);
    }
}

TEST(ThreadPoolStrips, OneStripRunsOnTheCallerAndNoWorkersMeansTheCallerRunsThemAllInOrder) {
    ThreadPool pool;
    EXPECT_EQ(stripSerials(pool, 4, 1), std::vector<int>{threadSerial()});

    std::vector<int> order;
    pool.runStrips(0, 5, [&](int i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.workerCount(), 0u);
    EXPECT_EQ(stripSerials(pool, 0, 3), std::vector<int>(3, threadSerial()));

    int calls = 0;
    pool.runStrips(2, 0, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ThreadPoolStrips, AStripThatWaitsForAllTheOthersDoesNotHoldThemUp) {
    // With strips handed out one per thread in advance, strip 0 would wait
    // for strips its own thread was to run after it; taken as threads become
    // free, the other threads run them all.
    ThreadPool pool;
    constexpr std::uint32_t strips = 24;
    std::atomic<std::uint32_t> done{0};
    std::atomic<bool> released{false};
    pool.runStrips(2, strips, [&](int i) {
        if (i == 0) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (done < strips - 1 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
            released = done == strips - 1;
        }
        ++done;
    });
    EXPECT_TRUE(released);
    EXPECT_EQ(done, strips);
}

TEST(ThreadPoolStrips, OnlyAsManyWorkersAsStripsBeyondTheCallersAreWoken) {
    ThreadPool pool;
    struct Case {
        std::uint32_t strips;
        std::uint32_t woken;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 4}, Case{7, 6}, Case{8, 6}, Case{300, 6}, Case{2, 1}}) {
        std::atomic<std::uint32_t> ran{0};
        pool.runStrips(6, c.strips, [&](int) { ++ran; });
        EXPECT_EQ(ran, c.strips);
        EXPECT_EQ(pool.lastWoken(), c.woken) << c.strips << " strips";
    }
    pool.dispatch(6, [](int) {});
    EXPECT_EQ(pool.lastWoken(), 6u) << "a dispatch wakes every worker";
}

TEST(ThreadPoolStrips, RethrowsTheLowestStripThatThrewAndStaysUsable) {
    ThreadPool pool;
    try {
        pool.runStrips(3, 12, [](int i) {
            if (i == 9) throw std::runtime_error("strip 9");
            if (i == 4) throw std::runtime_error("strip 4");
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "strip 4");
    }
    EXPECT_THROW(pool.runStrips(3, 4, std::function<void(int)>{}), std::bad_function_call);
    std::atomic<int> ran{0};
    EXPECT_NO_THROW(pool.runStrips(3, 12, [&](int) { ++ran; }));
    EXPECT_EQ(ran, 12);
}

TEST(ThreadPoolStrips, StripRunsAndDispatchesOfTheSameCountShareTheWorkers) {
    ThreadPool pool;
    const std::vector<int> first = serialsOf(pool, 4);
    for (int round = 0; round < 20; ++round) {
        for (const int serial : stripSerials(pool, 4, 64)) {
            EXPECT_TRUE(serial == threadSerial() || std::count(first.begin(), first.end(), serial) == 1);
        }
    }
    EXPECT_EQ(serialsOf(pool, 4), first);
}

TEST(ThreadPoolStrips, ManyRunsHandEveryStripOverOnce) {
    ThreadPool pool;
    std::vector<int> sums(37, 0);
    for (int round = 0; round < 2000; ++round) {
        pool.runStrips(7, 37, [&](int i) { sums[i] += i + 1; });  // each strip touches only its slot
    }
    for (int i = 0; i < 37; ++i) EXPECT_EQ(sums[i], 2000 * (i + 1));
}

TEST(StripPlan, ThreadsStripsAndWidths) {
    struct Case {
        int units;
        unsigned threads;
        int perThread;
        int minimum;
        std::uint32_t workers;
        std::uint32_t strips;
        int width;
    };
    const Case cases[] = {
        {640, 8, 4, 4, 7, 32, 20},    // 32 strips of 20 columns
        {641, 8, 4, 4, 7, 31, 21},    // rounded up: the last strip is narrower
        {640, 8, 4, 32, 7, 20, 32},   // no strip narrower than the minimum
        {3, 8, 4, 1, 7, 3, 1},        // fewer units than threads
        {3, 8, 4, 4, 7, 1, 4},        // one strip wider than the units
        {640, 1, 4, 4, 0, 4, 160},    // the caller alone
        {640, 0, 4, 4, 0, 4, 160},    // an unknown count counts as one thread
        {0, 8, 4, 4, 7, 0, 1},        // nothing to share
        {-5, 8, 4, 4, 7, 0, 1},
        {100, 4, 0, 1, 3, 4, 25},     // at least one strip per thread
    };
    for (const Case& c : cases) {
        const StripPlan plan = stripPlan(c.units, c.threads, c.perThread, c.minimum);
        EXPECT_EQ(plan.workers, c.workers) << c.units << " " << c.threads;
        EXPECT_EQ(plan.strips, c.strips) << c.units << " " << c.threads;
        EXPECT_EQ(plan.stripWidth, c.width) << c.units << " " << c.threads;
    }
}

TEST(StripPlan, TheStripsCoverEveryUnitOnce) {
    for (const int units : {1, 5, 211, 320, 641, 1280}) {
        const StripPlan plan = stripPlan(units, 8, 4, 3);
        std::vector<int> covered(static_cast<std::size_t>(units), 0);
        for (std::uint32_t s = 0; s < plan.strips; ++s) {
            const StripRange range = stripRange(plan, units, static_cast<int>(s));
            ASSERT_LT(range.first, range.end) << units << " strip " << s;
            for (int u = range.first; u < range.end; ++u) ++covered[static_cast<std::size_t>(u)];
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), units) << units;
    }
}

TEST(ThreadPool, TheRenderPoolIsOneProcessWideInstance) {
    std::atomic<int> ran{0};
    renderPool.dispatch(3, [&](int) { ++ran; });
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(renderPool.workerCount(), 3u);
}

}  // namespace
}  // namespace tavrin
