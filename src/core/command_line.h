#pragma once
// Command-line words: option matching, the usage text and the dispatch of the
// one-shot command-line tools.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct OptionAlias {
    std::string_view shortName;
    std::string_view longName;
    std::string_view canonical;
};

extern const OptionAlias optionAliases[7];
extern const std::string_view usageText;

bool matchesOption(std::string_view argument, std::string_view shortName, std::string_view longName);
bool isHelpOption(std::string_view argument);
std::string canonicalOption(std::string_view argument);
std::string normalizePngMode(std::string_view word);
std::string normalizeXmiAction(std::string_view word);
void printUsage();

// The tools the dispatcher runs. Each tool is plugged in where it is built;
// a tool reports failure by throwing std::exception with its message. An
// empty slot means the tool is not part of this build.
struct CommandLineTools {
    std::function<void(const std::string& file)> extractCursorPngs;
    std::function<void(const std::string& rlFile)> extractHvbVdx;
    std::function<void(const std::string& vdxFile, bool raw)> exportVdxFrames;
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

int runCommandLineTool(std::vector<std::string> args);

}  // namespace tavrin
