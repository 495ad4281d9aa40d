#include "core/fatal_report.h"

namespace tavrin {

FatalReportWays chooseFatalReport(const FatalReportSituation& situation) {
    if (situation.detached) return {.errorLine = false, .messageBox = true};
    // Only this process on the console: nobody started it from a shell that
    // stays behind once it ends.
    const bool consoleOwnAndSeenOnly =
        situation.consoleProcesses == 1 && !situation.errorStreamKept;
    return {.errorLine = true, .messageBox = situation.plainStart && consoleOwnAndSeenOnly};
}

}  // namespace tavrin
