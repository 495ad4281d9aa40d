#pragma once
// Where main reports an error that ends the program. A player who starts the
// game from Explorer gets a console of the program's own, which closes with
// the process: a line written there alone is never read, so the game's start
// shows the "Fatal Error" box as well, as the detached start ("!") does.

#include <cstddef>

namespace tavrin {

struct FatalReportSituation {
    // The "!" start has left its console: nothing written there is seen.
    bool detached = false;
    // The plain start (no arguments: the launcher, then the game). A tool's
    // command line is typed into a shell, whose console stays open.
    bool plainStart = false;
    // Processes attached to the program's console, itself included; 0 when
    // it has none.
    std::size_t consoleProcesses = 0;
    // Standard error goes to a file or a pipe, where the line is kept.
    bool errorStreamKept = false;
};

struct FatalReportWays {
    bool errorLine = false;   // "ERROR: {}" on standard error
    bool messageBox = false;  // the "Fatal Error" box
};

FatalReportWays chooseFatalReport(const FatalReportSituation& situation);

}  // namespace tavrin
