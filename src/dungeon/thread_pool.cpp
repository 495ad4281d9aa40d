#include "dungeon/thread_pool.h"

namespace tavrin {

ThreadPool renderPool;

ThreadPool::ThreadPool() : barrier_(std::make_unique<std::barrier<>>(1)) {}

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
    {
        std::lock_guard lock(mutex_);
        errors_.assign(n, nullptr);
        for (std::uint32_t i = 0; i < n; ++i) {
            const int index = static_cast<int>(i);
            tasks_[i] = [&fn, index] { fn(index); };
        }
        ++generation_;
    }
    wakeup_.notify_all();
    barrier_->arrive_and_wait();
    // Every worker has passed its task and stored its error before arriving.
    for (const std::exception_ptr& error : errors_) {
        if (error) std::rethrow_exception(error);
    }
}

void ThreadPool::resize(std::uint32_t n) {
    if (n == workerCount_) return;
    stop();
    workerCount_ = n;
    stopping_ = false;
    tasks_.assign(n, nullptr);
    generation_ = 0;
    barrier_ = std::make_unique<std::barrier<>>(static_cast<std::ptrdiff_t>(n) + 1);
    workers_.clear();
    workers_.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
}

void ThreadPool::stop() {
    if (workerCount_ == 0) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeup_.notify_all();
    workers_.clear();  // each entry joins its thread
    workerCount_ = 0;
}

void ThreadPool::workerLoop(std::uint32_t index) {
    std::uint64_t seen = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wakeup_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            task = std::move(tasks_[index]);
            tasks_[index] = nullptr;
            seen = generation_;
        }
        try {
            if (task) task();
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (index < errors_.size()) errors_[index] = std::current_exception();
        }
        barrier_->arrive_and_wait();
    }
}

}  // namespace tavrin
