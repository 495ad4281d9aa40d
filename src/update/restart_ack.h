#pragma once
// The restarted game's side of an update: the context the helper handed
// back, the acknowledgement that the program came up, and the removal of the
// stage folder once the helper has exited.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavrin {

// A handle inherited from the update helper, owned: closed when destroyed.
class InheritedUpdateHandle {
public:
    virtual ~InheritedUpdateHandle() = default;
    // Waits without limit for the handle (the helper's exit); false when the
    // wait fails.
    virtual bool wait() = 0;
    // Sets the event; throws "Cannot acknowledge the updated application's
    // startup" with the Windows suffix when that fails.
    virtual void signal() = 0;
};

struct RestartContext {
    std::unique_ptr<InheritedUpdateHandle> ackEvent;
    std::unique_ptr<InheritedUpdateHandle> helperProcess;
    std::filesystem::path stage;
};

// Set for a valid restart form, emptied by the acknowledgement.
extern std::optional<RestartContext> restartContext;
// The command line that restarted this program, kept so that the next update
// restarts it the same way.
extern std::optional<std::u16string> keptRestartCommand;

// Does nothing in a program the helper did not start. Otherwise takes the
// context, starts a detached thread that waits for the helper to exit and
// then removes the stage folder, and sets the acknowledgement event. Throws
// a runtime error when the thread cannot start or the event cannot be set.
void acknowledgeUpdatedStartup();

// What the launcher and the engine call once the program is up: the
// acknowledgement above, then the sweep of the stage folders that earlier
// runs left beside the executable (this run's own hand-back is kept for its
// cleanup thread). Throws what the acknowledgement throws.
void finishUpdatedStartup();

}  // namespace tavrin
