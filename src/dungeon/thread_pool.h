#pragma once
// A set of worker threads kept alive across frames. A dispatch runs one
// callable for the indices 0 .. n-1, index i on worker i, and returns when all
// of them are done; there is no queue. A strip run shares a number of strips
// out among the calling thread and as many workers as it needs, each taking
// the next strip when it is done with one. One thread dispatches at a time,
// and a task never dispatches on its own pool.
//
// Nothing on the way to and from the workers takes a lock: each worker sleeps
// on a ticket of its own, which the dispatching thread moves on to wake it,
// and the last worker to finish wakes the dispatching thread.
//
// A thread that waits spins on its word for a short while before it sleeps,
// and says when it sleeps, so that a wake is a system call only for a thread
// that is asleep: the passes of one frame follow each other within
// microseconds, and waking a sleeping core costs tens of them.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tavrin {

class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs fn(0) .. fn(n - 1) concurrently, fn(i) on worker i, starting or
    // replacing the workers first when n differs from their number. When calls
    // threw, rethrows the exception of the lowest index that threw; the pool
    // stays usable.
    void dispatch(std::uint32_t n, std::function<void(int)> fn);

    // Runs fn(0) .. fn(strips - 1) on the calling thread and on at most
    // `workers` workers (the pool is made to run that many first), which take
    // the strips in ascending order as they become free; only as many workers
    // as there are strips beyond the caller's first are woken. Returns when
    // every strip is done; when calls threw, rethrows the exception of the
    // lowest strip that threw, and the pool stays usable.
    void runStrips(std::uint32_t workers, std::uint32_t strips, std::function<void(int)> fn);

    // Makes the pool run exactly n workers (nothing happens when it already
    // does; otherwise every worker is stopped and n new ones start).
    void resize(std::uint32_t n);

    // Ends and joins all workers.
    void stop();

    std::uint32_t workerCount() const { return workerCount_; }
    // How many workers the last dispatch or strip run woke.
    std::uint32_t lastWoken() const { return lastWoken_; }

private:
    // A worker's ticket, on a cache line of its own so that waking one worker
    // does not disturb the others.
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> ticket{0};
        // 1 while the worker sleeps or is about to: a wake must then call the
        // system.
        std::atomic<std::uint32_t> asleep{0};
    };

    void run(std::uint32_t woken, std::uint32_t count, bool shared, bool callerTakes,
             const std::function<void(int)>& fn);
    void takeStrips();
    void runIndex(std::uint32_t index);
    void workerLoop(std::uint32_t index);
    void waitForWorkers();

    std::vector<std::jthread> workers_;
    std::unique_ptr<Slot[]> slots_;
    // One per index of the current dispatch; each is written by the one
    // thread that ran that index.
    std::vector<std::exception_ptr> errors_;
    std::uint32_t workerCount_ = 0;
    std::uint32_t generation_ = 0;
    std::uint32_t lastWoken_ = 0;
    // The current dispatch, written before the tickets move on.
    const std::function<void(int)>* job_ = nullptr;
    std::uint32_t jobCount_ = 0;
    bool jobShared_ = false;
    bool stopping_ = false;
    // Waiting threads spin only while there are cores for every thread of the
    // dispatch; past that a spinning thread would hold up one with work.
    std::uint32_t hardwareThreads_ = 1;
    bool workersSpin_ = true;
    bool callerSpins_ = true;
    // The next strip to take, and the woken workers that have not finished.
    alignas(64) std::atomic<std::uint32_t> nextStrip_{0};
    alignas(64) std::atomic<std::uint32_t> pending_{0};
    std::atomic<std::uint32_t> callerAsleep_{0};
};

// How `units` (pixel columns or rows) are shared out in a strip run: `strips`
// strips of `stripWidth` units (the last one may be narrower), taken in turn
// by the calling thread and `workers` workers. There are several strips per
// thread, so a thread whose strips were quick takes more and a slow one does
// not hold the others up.
struct StripPlan {
    std::uint32_t workers = 0;
    std::uint32_t strips = 0;
    int stripWidth = 1;
};

// One thread per hardware thread (at least one), the caller being one of
// them, so workers = threads - 1; about `stripsPerThread` strips per thread,
// none narrower than `minimum` units. No units, no strips.
StripPlan stripPlan(int units, unsigned hardwareThreads, int stripsPerThread, int minimum);

// The units of one strip of a plan: [first, end).
struct StripRange {
    int first = 0;
    int end = 0;
};
StripRange stripRange(const StripPlan& plan, int units, int strip);

// The pool of the processor dungeon renderer; it lives for the whole process.
extern ThreadPool renderPool;

}  // namespace tavrin
