// Plugs the command-line tools into the dispatcher's table.

#include "core/command_line.h"

namespace tavrin {

void registerCommandLineTools() {
    [[maybe_unused]] CommandLineTools& tools = commandLineTools();
}

}  // namespace tavrin
