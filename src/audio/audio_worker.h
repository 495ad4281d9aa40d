#pragma once
// Audio worker threads and their bounded join. A worker sets its completion
// signal as the very last thing it does; the join waits on that signal (the
// thread library offers no timed join), joins the thread once it is set and,
// when it is not within the limit, logs and ends the whole process: a worker
// stuck in the audio system must not hang the program on its way out.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace tavrin {

inline constexpr std::uint32_t audioJoinLimitMs = 3000;

// The completion signal shared by a worker and its owner.
class WorkerCompletion {
public:
    void signal();
    // True when the worker completed within the time.
    bool waitFor(std::uint32_t milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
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
    friend bool waitForAudioWorker(AudioWorker&, std::uint32_t);
    std::thread thread_;
    std::shared_ptr<WorkerCompletion> completion_;
};

// Starts `body` on a new thread; the worker must not be joinable. Raises
// std::system_error when the thread cannot start (the worker stays empty).
// What escapes `body` is logged under AUDIO with the worker's name.
void startAudioWorker(AudioWorker& worker, std::string_view name, std::function<void()> body);

// Waits at most `milliseconds` for the worker to complete, then joins it.
// True when it is joined (or was not joinable); false leaves it running.
bool waitForAudioWorker(AudioWorker& worker, std::uint32_t milliseconds);

// The bounded join: on time-out logs "worker '{name}' did not stop within
// {ms}ms; forcing exit" under `tag` and ends the process with exit code 1.
bool joinWorkerOrExit(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name, std::string_view tag);

// The same under AUDIO (the names "pcm" and "redbook").
bool joinAudioWorker(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name);

// Seams for tests: how a worker thread starts, and how the process ends
// after a failed join (it returns only in tests; the join then returns false).
using WorkerThreadLauncher = std::thread (*)(std::function<void()> body);
extern WorkerThreadLauncher workerThreadLauncher;
using ProcessExit = void (*)(int code);
extern ProcessExit workerForcedExit;

}  // namespace tavrin
