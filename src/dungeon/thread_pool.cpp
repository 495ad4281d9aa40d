#include "dungeon/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "dungeon/thread_wake.h"

namespace tavrin {

ThreadPool renderPool;

namespace {

// How long a waiting thread spins before it sleeps: longer than the gap
// between two passes of one frame, short against a frame.
constexpr auto spinTime = std::chrono::microseconds(100);

// True when `word` moved off `old` within the spin time.
bool spinWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
    const auto end = std::chrono::steady_clock::now() + spinTime;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (word.load(std::memory_order_acquire) != old) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        // Gives the core to a thread that waits for it, such as a dispatching
        // thread just woken while every core spins.
        std::this_thread::yield();
    }
}

// Waits until `word` moves off `old`: spins first (when `spin`), then sleeps. `asleep` is
// raised before the last look at the word and the waker reads it after its
// store to the word (both sequentially consistent), so either the sleeper sees
// the new value or the waker sees it asleep and calls the system.
void waitWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old, std::atomic<std::uint32_t>& asleep,
               bool spin) {
    if (spin && spinWhile(word, old)) return;
    asleep.store(1, std::memory_order_seq_cst);
    while (word.load(std::memory_order_seq_cst) == old) sleepWhile(word, old);
    asleep.store(0, std::memory_order_relaxed);
}

// Stores `value` into `word` and wakes the thread waiting on it if it sleeps.
void storeAndWake(std::atomic<std::uint32_t>& word, std::uint32_t value, const std::atomic<std::uint32_t>& asleep) {
    word.store(value, std::memory_order_seq_cst);
    if (asleep.load(std::memory_order_seq_cst) != 0) wakeAll(word);
}

}  // namespace

ThreadPool::ThreadPool() : hardwareThreads_(std::max(1u, std::thread::hardware_concurrency())) {}

ThreadPool::~ThreadPool() {
    // A failure to stop here cannot be reported to anyone: the process ends.
    try {
        stop();
    } catch (...) {
        std::terminate();
    }
}

void ThreadPool::dispatch(std::uint32_t n, std::function<void(int)> fn) {
    resize(n);
    run(n, n, false, false, fn);
}

void ThreadPool::runStrips(std::uint32_t workers, std::uint32_t strips, std::function<void(int)> fn) {
    resize(workers);
    if (strips == 0) {
        lastWoken_ = 0;
        return;
    }
    // The caller takes the first strip itself; a worker more for each strip
    // beyond it, as far as there are workers.
    const std::uint32_t woken = std::min(workers, strips - 1);
    run(woken, strips, true, true, fn);
}

void ThreadPool::run(std::uint32_t woken, std::uint32_t count, bool shared, bool callerTakes,
                     const std::function<void(int)>& fn) {
    errors_.assign(count, nullptr);
    lastWoken_ = woken;
    // A spinning caller would take a core from a worker when the woken
    // workers already fill every core.
    callerSpins_ = woken < hardwareThreads_;
    job_ = &fn;
    jobCount_ = count;
    jobShared_ = shared;
    nextStrip_.store(0, std::memory_order_relaxed);
    pending_.store(woken, std::memory_order_relaxed);
    ++generation_;
    // The job above is written before each ticket moves on; a worker reads it
    // only after it has seen its ticket move.
    for (std::uint32_t i = 0; i < woken; ++i) storeAndWake(slots_[i].ticket, generation_, slots_[i].asleep);
    if (callerTakes) takeStrips();
    waitForWorkers();
    job_ = nullptr;
    // Every woken worker has stored its errors before it counted itself done.
    for (const std::exception_ptr& error : errors_) {
        if (error) std::rethrow_exception(error);
    }
}

void ThreadPool::takeStrips() {
    for (;;) {
        const std::uint32_t strip = nextStrip_.fetch_add(1, std::memory_order_relaxed);
        if (strip >= jobCount_) return;
        runIndex(strip);
    }
}

void ThreadPool::runIndex(std::uint32_t index) {
    try {
        (*job_)(static_cast<int>(index));
    } catch (...) {
        errors_[index] = std::current_exception();
    }
}

void ThreadPool::waitForWorkers() {
    for (;;) {
        const std::uint32_t left = pending_.load(std::memory_order_acquire);
        if (left == 0) return;
        waitWhile(pending_, left, callerAsleep_, callerSpins_);
    }
}

void ThreadPool::resize(std::uint32_t n) {
    if (n == workerCount_) return;
    stop();
    workerCount_ = n;
    workersSpin_ = n <= hardwareThreads_;
    stopping_ = false;
    generation_ = 0;
    slots_ = std::make_unique<Slot[]>(n);
    workers_.clear();
    workers_.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
}

void ThreadPool::stop() {
    if (workerCount_ == 0) return;
    stopping_ = true;
    ++generation_;
    for (std::uint32_t i = 0; i < workerCount_; ++i) storeAndWake(slots_[i].ticket, generation_, slots_[i].asleep);
    workers_.clear();  // each entry joins its thread
    workerCount_ = 0;
}

void ThreadPool::workerLoop(std::uint32_t index) {
    std::atomic<std::uint32_t>& ticket = slots_[index].ticket;
    std::uint32_t seen = 0;
    for (;;) {
        waitWhile(ticket, seen, slots_[index].asleep, workersSpin_);
        seen = ticket.load(std::memory_order_acquire);
        if (stopping_) return;
        if (jobShared_) {
            takeStrips();
        } else {
            runIndex(index);
        }
        // The last one to finish wakes the dispatching thread.
        if (pending_.fetch_sub(1, std::memory_order_seq_cst) == 1 && callerAsleep_.load(std::memory_order_seq_cst) != 0) {
            wakeAll(pending_);
        }
    }
}

StripPlan stripPlan(int units, unsigned hardwareThreads, int stripsPerThread, int minimum) {
    StripPlan plan;
    const unsigned threads = std::clamp(hardwareThreads, 1u, 4096u);
    plan.workers = threads - 1;
    if (units <= 0) return plan;
    const long long wanted = static_cast<long long>(threads) * std::max(1, stripsPerThread);
    const long long width = (units + wanted - 1) / wanted;
    plan.stripWidth = static_cast<int>(std::max<long long>(width, std::max(1, minimum)));
    plan.strips = static_cast<std::uint32_t>((units + static_cast<long long>(plan.stripWidth) - 1) / plan.stripWidth);
    return plan;
}

StripRange stripRange(const StripPlan& plan, int units, int strip) {
    const long long first = static_cast<long long>(strip) * plan.stripWidth;
    const long long end = std::min<long long>(first + plan.stripWidth, units);
    return {static_cast<int>(std::min<long long>(first, units)), static_cast<int>(end)};
}

}  // namespace tavrin
