#pragma once
// Starting the external media programs (ffmpeg, ffplay) with an argument
// list: no command interpreter ever sees a file name, so no name can run a
// command or lose its quotes.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavrin {

// Runs `program` (a bare name such as "ffmpeg", looked up in the folders of
// PATH only) with `arguments`, waits for it and returns its exit code. An
// error when it cannot be found, started or waited for.
Result<int> runExternalProgram(const std::string& program, const std::vector<std::string>& arguments);

// One argument quoted for the Windows command-line splitter
// (CommandLineToArgvW and the C runtime): unchanged when it needs no quotes,
// otherwise in double quotes with embedded quotes and the backslashes before
// them escaped.
std::string quoteWindowsArgument(std::string_view argument);

// The program name and the arguments joined into one Windows command line.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace tavrin
