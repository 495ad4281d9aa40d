#pragma once
// Audio worker threads and their bounded join. A worker sets its completion
// signal as the very last thing it does; the join waits on that signal (the
// thread library offers no timed join), joins the thread once it is set and,
// when it is not within the limit, logs and ends the whole process: a worker
// stuck in the audio system must not hang the program on its way out.
//
// The limit counts from the worker's last progress: a worker notes each step
// it takes in the audio system (a step of opening or closing its stream, a
// wait for its buffer), so one that is slow to stop on a busy machine, where
// every step takes a multiple of its usual time, is waited for as long as it
// keeps moving, up to a ceiling; one that is stuck notes nothing.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace tavrin {

inline constexpr std::uint32_t audioJoinLimitMs = 3000;
// However much a worker moves, a join waits at most this many times its limit.
inline constexpr std::uint32_t audioJoinCeilingFactor = 10;

// The completion signal shared by a worker and its owner.
class WorkerCompletion {
public:
    WorkerCompletion();
    void signal();
    // Called by the worker: it has just taken a step.
    void noteProgress();
    // Waits for the worker to complete: at most `milliseconds` from the
    // start of the wait or from the worker's last progress, whichever is
    // later, and at most `ceiling` milliseconds in all.
    enum class Outcome { completed, stalled, ceiling };
    Outcome waitFor(std::uint32_t milliseconds, std::uint64_t ceiling);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    // steady_clock time of the last progress, in its own ticks.
    std::atomic<std::int64_t> lastProgress_;
};

// One worker thread. Joinable from its start until a join; a worker that
// ended by itself stays joinable until then.
class AudioWorker {
public:
    AudioWorker() = default;
    AudioWorker(AudioWorker&&) = default;
    AudioWorker& operator=(AudioWorker&&) = delete;
    // A worker still running when the process ends is left to it.
    ~AudioWorker();

    bool joinable() const { return thread_.joinable(); }

private:
    friend void startAudioWorker(AudioWorker&, std::string_view, std::function<void()>);
    friend WorkerCompletion::Outcome awaitAudioWorker(AudioWorker&, std::uint32_t);
    std::thread thread_;
    std::shared_ptr<WorkerCompletion> completion_;
};

// Starts `body` on a new thread; the worker must not be joinable. Raises
// std::system_error when the thread cannot start (the worker stays empty).
// What escapes `body` is logged under AUDIO with the worker's name.
void startAudioWorker(AudioWorker& worker, std::string_view name, std::function<void()> body);

// Waits for the worker to complete, then joins it: at most `milliseconds`
// without progress, and at most audioJoinCeilingFactor times that in all.
// `completed` when it is joined (or was not joinable); otherwise it is left
// running, and the outcome says which limit ran out.
WorkerCompletion::Outcome awaitAudioWorker(AudioWorker& worker, std::uint32_t milliseconds);
// The same, true when joined.
bool waitForAudioWorker(AudioWorker& worker, std::uint32_t milliseconds);

// The bounded join: on time-out logs "worker '{name}' did not stop within
// {ms}ms; forcing exit" under `tag` (ms is the limit that ran out: the one
// given, or the ceiling) and ends the process with exit code 1.
bool joinWorkerOrExit(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name, std::string_view tag);

// The same under AUDIO (the names "pcm" and "redbook").
bool joinAudioWorker(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name);

// Notes that the calling thread, when it is an audio worker, has taken a
// step; elsewhere it does nothing. Cheap enough for every buffer.
void noteAudioWorkerProgress();

// Seams for tests: how a worker thread starts, and how the process ends
// after a failed join (it returns only in tests; the join then returns false).
using WorkerThreadLauncher = std::thread (*)(std::function<void()> body);
extern WorkerThreadLauncher workerThreadLauncher;
using ProcessExit = void (*)(int code);
extern ProcessExit workerForcedExit;

}  // namespace tavrin
