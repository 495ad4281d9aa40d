#include "update/restart_ack.h"

#include <stdexcept>
#include <thread>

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

}  // namespace tavrin
