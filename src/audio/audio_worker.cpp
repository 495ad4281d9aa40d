#include "audio/audio_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/log.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t ticksNow() { return Clock::now().time_since_epoch().count(); }
Clock::time_point fromTicks(std::int64_t ticks) { return Clock::time_point(Clock::duration(ticks)); }

// The completion of the worker running on this thread, if it is one.
thread_local WorkerCompletion* currentWorker = nullptr;

std::thread launchThread(std::function<void()> body) { return std::thread(std::move(body)); }

[[noreturn]] void exitProcess(int code) { std::_Exit(code); }

}  // namespace

WorkerThreadLauncher workerThreadLauncher = &launchThread;
ProcessExit workerForcedExit = &exitProcess;

void WorkerCompletion::signal() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

WorkerCompletion::WorkerCompletion() : lastProgress_(ticksNow()) {}

void WorkerCompletion::noteProgress() { lastProgress_.store(ticksNow(), std::memory_order_relaxed); }

WorkerCompletion::Outcome WorkerCompletion::waitFor(std::uint32_t milliseconds, std::uint64_t ceiling) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(ceiling);
    const auto limit = std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::int64_t seen = lastProgress_.load(std::memory_order_relaxed);
        const Clock::time_point deadline = std::min(std::max(start, fromTicks(seen)) + limit, end);
        if (changed_.wait_until(lock, deadline, [this] { return done_; })) return Outcome::completed;
        // Progress made during the wait moves the deadline on.
        if (Clock::now() >= end) return Outcome::ceiling;
        if (lastProgress_.load(std::memory_order_relaxed) == seen) return Outcome::stalled;
    }
}

AudioWorker::~AudioWorker() {
    if (thread_.joinable()) thread_.detach();
}

void startAudioWorker(AudioWorker& worker, std::string_view name, std::function<void()> body) {
    auto completion = std::make_shared<WorkerCompletion>();
    std::thread thread = workerThreadLauncher([completion, name = std::string(name), body = std::move(body)] {
        currentWorker = completion.get();
        try {
            body();
        } catch (const std::exception& error) {
            logFormatted("AUDIO", "worker '{}' failed: {}", name, error.what());
        } catch (...) {
            logFormatted("AUDIO", "worker '{}' failed", name);
        }
        currentWorker = nullptr;
        // Last: after this the owner may join and destroy everything.
        completion->signal();
    });
    worker.thread_ = std::move(thread);
    worker.completion_ = std::move(completion);
}

WorkerCompletion::Outcome awaitAudioWorker(AudioWorker& worker, std::uint32_t milliseconds) {
    using Outcome = WorkerCompletion::Outcome;
    if (!worker.thread_.joinable()) return Outcome::completed;
    if (worker.completion_) {
        const Outcome outcome =
            worker.completion_->waitFor(milliseconds, std::uint64_t{milliseconds} * audioJoinCeilingFactor);
        if (outcome != Outcome::completed) return outcome;
    }
    worker.thread_.join();
    worker.completion_.reset();
    return Outcome::completed;
}

bool waitForAudioWorker(AudioWorker& worker, std::uint32_t milliseconds) {
    return awaitAudioWorker(worker, milliseconds) == WorkerCompletion::Outcome::completed;
}

bool joinWorkerOrExit(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name, std::string_view tag) {
    const WorkerCompletion::Outcome outcome = awaitAudioWorker(worker, milliseconds);
    if (outcome == WorkerCompletion::Outcome::completed) return true;
    const std::uint64_t limit = outcome == WorkerCompletion::Outcome::ceiling
                                    ? std::uint64_t{milliseconds} * audioJoinCeilingFactor
                                    : std::uint64_t{milliseconds};
    logFormatted(tag, "worker '{}' did not stop within {}ms; forcing exit", name, limit);
    workerForcedExit(1);
    return false;
}

void noteAudioWorkerProgress() {
    if (WorkerCompletion* completion = currentWorker) completion->noteProgress();
}

bool joinAudioWorker(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name) {
    return joinWorkerOrExit(worker, milliseconds, name, "AUDIO");
}

}  // namespace tavrin
