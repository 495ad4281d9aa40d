#include "audio/audio_worker.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "core/log.h"

namespace tavrin {
namespace {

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

bool WorkerCompletion::waitFor(std::uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done_; });
}

AudioWorker::~AudioWorker() {
    if (thread_.joinable()) thread_.detach();
}

void startAudioWorker(AudioWorker& worker, std::string_view name, std::function<void()> body) {
    auto completion = std::make_shared<WorkerCompletion>();
    std::thread thread = workerThreadLauncher([completion, name = std::string(name), body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& error) {
            logFormatted("AUDIO", "worker '{}' failed: {}", name, error.what());
        } catch (...) {
            logFormatted("AUDIO", "worker '{}' failed", name);
        }
        // Last: after this the owner may join and destroy everything.
        completion->signal();
    });
    worker.thread_ = std::move(thread);
    worker.completion_ = std::move(completion);
}

bool waitForAudioWorker(AudioWorker& worker, std::uint32_t milliseconds) {
    if (!worker.thread_.joinable()) return true;
    if (worker.completion_ && !worker.completion_->waitFor(milliseconds)) return false;
    worker.thread_.join();
    worker.completion_.reset();
    return true;
}

bool joinWorkerOrExit(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name, std::string_view tag) {
    if (waitForAudioWorker(worker, milliseconds)) return true;
    logFormatted(tag, "worker '{}' did not stop within {}ms; forcing exit", name, milliseconds);
    workerForcedExit(1);
    return false;
}

bool joinAudioWorker(AudioWorker& worker, std::uint32_t milliseconds, std::string_view name) {
    return joinWorkerOrExit(worker, milliseconds, name, "AUDIO");
}

}  // namespace tavrin
