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

TEST(ThreadPool, TheRenderPoolIsOneProcessWideInstance) {
    std::atomic<int> ran{0};
    renderPool.dispatch(3, [&](int) { ++ran; });
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(renderPool.workerCount(), 3u);
}

}  // namespace
}  // namespace tavrin
