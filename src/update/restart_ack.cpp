#include "update/restart_ack.h"

#include <stdexcept>
#include <thread>

#include "core/platform.h"
#include "update/stage_files.h"

namespace tavrin {

std::optional<RestartContext> restartContext;
std::optional<std::u16string> keptRestartCommand;

void acknowledgeUpdatedStartup() {
    if (!restartContext) return;
    auto context = std::make_shared<RestartContext>(std::move(*restartContext));
    restartContext.reset();
    try {
        std::thread([context] {
            if (context->helperProcess->wait()) deleteStageFiles(context->stage);
        }).detach();
    } catch (const std::system_error& error) {
        throw std::runtime_error(std::string("Cannot start the update cleanup: ") + error.what());
    }
    context->ackEvent->signal();
}

void finishUpdatedStartup() {
    const std::filesystem::path ownStage = restartContext ? restartContext->stage : std::filesystem::path{};
    acknowledgeUpdatedStartup();
    // A start is a safe time: a stage folder still in use is recognised and
    // kept, and nothing of this run's own updates exists yet.
    sweepStaleStageFolders(executableDirectory(), ownStage, std::filesystem::file_time_type::clock::now());
}

}  // namespace tavrin
