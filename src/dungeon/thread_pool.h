#pragma once
// A set of worker threads kept alive across frames. A dispatch runs one
// callable for the indices 0 .. n-1, index i on worker i, and returns when all
// of them are done; there is no queue. One thread dispatches at a time, and a
// task never dispatches on its own pool.

#include <barrier>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

    // Makes the pool run exactly n workers (nothing happens when it already
    // does; otherwise every worker is stopped and n new ones start).
    void resize(std::uint32_t n);

    // Ends and joins all workers.
    void stop();

    std::uint32_t workerCount() const { return workerCount_; }

private:
    void workerLoop(std::uint32_t index);

    std::vector<std::jthread> workers_;
    std::vector<std::function<void()>> tasks_;
    std::vector<std::exception_ptr> errors_;
    std::mutex mutex_;
    std::condition_variable wakeup_;
    // The workers and the dispatching thread meet here at the end of a dispatch.
    std::unique_ptr<std::barrier<>> barrier_;
    std::uint32_t workerCount_ = 0;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
};

// The pool of the processor dungeon renderer; it lives for the whole process.
extern ThreadPool renderPool;

}  // namespace tavrin
