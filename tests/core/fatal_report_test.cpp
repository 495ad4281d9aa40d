#include <gtest/gtest.h>

#include "core/fatal_report.h"

namespace tavrin {
namespace {

TEST(FatalReport, ChoosesTheLineTheBoxOrBoth) {
    struct Case {
        const char* what;
        FatalReportSituation situation;
        bool errorLine;
        bool messageBox;
    };
    const Case cases[] = {
        // Started from Explorer: a console of its own that closes with it.
        {"plain start, own console", {.plainStart = true, .consoleProcesses = 1}, true, true},
        // Started from a shell: the shell shares the console and stays.
        {"plain start from a shell", {.plainStart = true, .consoleProcesses = 2}, true, false},
        {"plain start, no console", {.plainStart = true, .consoleProcesses = 0}, true, false},
        // Its own console, but standard error is captured in a file or pipe.
        {"plain start, error stream kept",
         {.plainStart = true, .consoleProcesses = 1, .errorStreamKept = true}, true, false},
        // A tool's command line, even alone on its console.
        {"tool, own console", {.consoleProcesses = 1}, true, false},
        {"tool from a shell", {.consoleProcesses = 2}, true, false},
        // The detached start shows only the box, whatever else holds.
        {"detached", {.detached = true}, false, true},
        {"detached, error stream kept", {.detached = true, .consoleProcesses = 0, .errorStreamKept = true}, false,
         true},
    };
    for (const Case& c : cases) {
        const FatalReportWays ways = chooseFatalReport(c.situation);
        EXPECT_EQ(ways.errorLine, c.errorLine) << c.what;
        EXPECT_EQ(ways.messageBox, c.messageBox) << c.what;
    }
}

}  // namespace
}  // namespace tavrin
