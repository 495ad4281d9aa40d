// The restarted program's acknowledgement: nothing without a context, the
// cleanup once the helper has exited, the event set after the thread started.

#include "update/restart_ack.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A handle whose wait blocks until the test releases it.
struct SharedSignals {
    std::mutex mutex;
    std::condition_variable changed;
    bool helperExited = false;
    bool waitResult = true;
    bool waiting = false;
    bool finished = false;  // the wait returned
    bool acknowledged = false;
    bool failSignal = false;
    int closed = 0;
};

struct FakeHandle : InheritedUpdateHandle {
    std::shared_ptr<SharedSignals> shared;
    explicit FakeHandle(std::shared_ptr<SharedSignals> s) : shared(std::move(s)) {}
    ~FakeHandle() override {
        std::lock_guard lock(shared->mutex);
        ++shared->closed;
        shared->changed.notify_all();
    }
    bool wait() override {
        std::unique_lock lock(shared->mutex);
        shared->waiting = true;
        shared->changed.notify_all();
        shared->changed.wait(lock, [&] { return shared->helperExited; });
        shared->finished = true;
        return shared->waitResult;
    }
    void signal() override {
        std::lock_guard lock(shared->mutex);
        if (shared->failSignal) throw std::runtime_error("Cannot acknowledge the updated application's startup (Windows 6): x");
        shared->acknowledged = true;
    }
};

fs::path stageWithFiles(const std::string& name) {
    const fs::path stage = fs::temp_directory_path() / ("tavrin-ack-test-" + name) / ".tavrin-update-1";
    fs::remove_all(stage.parent_path());
    fs::create_directories(stage);
    for (const char* file : {"download.exe", "helper.exe", "previous.exe"}) std::ofstream(stage / file) << "x";
    return stage;
}

std::shared_ptr<SharedSignals> installContext(const fs::path& stage) {
    auto shared = std::make_shared<SharedSignals>();
    restartContext = RestartContext{std::make_unique<FakeHandle>(shared), std::make_unique<FakeHandle>(shared), stage};
    return shared;
}

void waitFor(SharedSignals& s, const std::function<bool()>& condition) {
    std::unique_lock lock(s.mutex);
    ASSERT_TRUE(s.changed.wait_for(lock, std::chrono::seconds(30), condition));
}

TEST(AcknowledgeUpdatedStartup, WithoutARestartContextNothingHappens) {
    restartContext.reset();
    EXPECT_NO_THROW(acknowledgeUpdatedStartup());
    EXPECT_FALSE(restartContext);
}

TEST(AcknowledgeUpdatedStartup, AcknowledgesAndRemovesTheStageOnceTheHelperHasExited) {
    const fs::path stage = stageWithFiles("cleanup");
    auto shared = installContext(stage);
    acknowledgeUpdatedStartup();
    EXPECT_FALSE(restartContext);
    {
        std::lock_guard lock(shared->mutex);
        EXPECT_TRUE(shared->acknowledged);
    }
    waitFor(*shared, [&] { return shared->waiting; });
    EXPECT_TRUE(fs::exists(stage / "helper.exe"));  // the helper still runs: nothing removed yet

    // A second call in the same process does nothing.
    EXPECT_NO_THROW(acknowledgeUpdatedStartup());

    {
        std::lock_guard lock(shared->mutex);
        shared->helperExited = true;
        shared->changed.notify_all();
    }
    waitFor(*shared, [&] { return shared->closed == 2; });  // the thread released the record
    EXPECT_FALSE(fs::exists(stage));
}

TEST(AcknowledgeUpdatedStartup, AFailedWaitLeavesTheStageFolder) {
    const fs::path stage = stageWithFiles("failedwait");
    auto shared = installContext(stage);
    shared->waitResult = false;
    shared->helperExited = true;
    acknowledgeUpdatedStartup();
    waitFor(*shared, [&] { return shared->closed == 2; });
    EXPECT_TRUE(fs::exists(stage / "download.exe"));
}

TEST(AcknowledgeUpdatedStartup, AnEventThatCannotBeSetIsAStartupFailure) {
    const fs::path stage = stageWithFiles("failedsignal");
    auto shared = installContext(stage);
    shared->failSignal = true;
    try {
        acknowledgeUpdatedStartup();
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot acknowledge the updated application's startup (Windows ", 0),
                  0u);
    }
    EXPECT_FALSE(restartContext);
    // The cleanup thread was started first and still removes the folder.
    {
        std::lock_guard lock(shared->mutex);
        shared->helperExited = true;
        shared->changed.notify_all();
    }
    waitFor(*shared, [&] { return shared->closed == 2; });
    EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
}  // namespace tavrin
