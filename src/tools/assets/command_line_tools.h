#pragma once
// The dispatch of the one-shot command-line tools: the option word picks the
// tool, its arguments are checked, and the tool runs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/assets/created_folders.h"

namespace tavrin {

// The tools the dispatcher runs. Each tool is plugged in where it is built;
// a tool reports failure by throwing std::exception with its message, and
// notes the folders it makes in the CreatedFolders it is handed. An empty
// slot means the tool is not part of this build.
struct CommandLineTools {
    std::function<void(const std::string& file, CreatedFolders& made)> extractCursorPngs;
    std::function<void(const std::string& rlFile, CreatedFolders& made)> extractHvbVdx;
    std::function<void(const std::string& vdxFile, bool raw, CreatedFolders& made)> exportVdxFrames;
    std::function<void(const std::filesystem::path& folder, double frameRate)> makeVdxVideo;
    std::function<void(const std::string& rlFile)> listRlIndex;
    std::function<void(const std::string& vdxFile)> dumpVdxFile;
    std::function<void(const std::string& hvbFile)> dumpHvbVdxInfo;
    // The "-x" tool: song name and action ("play" or "extract"); returns the
    // exit code for the failures it reports itself.
    std::function<int(const std::string& song, const std::string& action)> xmiTool;
};

CommandLineTools& commandLineTools();

// Fills commandLineTools() with every tool of this build.
void registerCommandLineTools();

// Runs the tool the arguments (the program's own name first) ask for and
// returns the process's exit code: 0, 1 for a usage error, -1 for an unknown
// option word. A failing tool throws its message; a run that fails (throws or
// returns another code than 0) first removes the folders its tool made and
// left empty.
int runCommandLineTool(std::vector<std::string> args);

}  // namespace tavrin
