#include "tools/assets/command_line_tools.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/command_line.h"
#include "core/little_endian.h"
#include "core/utf8_path.h"

namespace tavrin {

CommandLineTools& commandLineTools() {
    static CommandLineTools tools;
    return tools;
}

namespace {

void errorLine(const std::string& text) {
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A tool slot that is empty in this build is a failure, reported the way
// every failing tool reports: through main, with exit code 1.
template <class Fn>
const Fn& requireTool(const Fn& tool, std::string_view option) {
    if (!tool) throw std::runtime_error(fmt::format("{} is not available in this build", option));
    return tool;
}

}  // namespace

int runCommandLineTool(std::vector<std::string> args) {
    if (args.size() >= 2) args[1] = canonicalOption(args[1]);
    if (args.size() >= 4 && args[1] == "-p") {
        for (std::size_t i = 3; i < args.size(); ++i) args[i] = normalizePngMode(args[i]);
    }
    if (args.size() >= 4 && args[1] == "-x") args[3] = normalizeXmiAction(args[3]);

    if (args.size() < 2) {
        printUsage();
        return 0;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (isHelpOption(args[i])) {
            printUsage();
            return 0;
        }
    }

    const std::string& option = args[1];
    const bool known = option == "-c" || option == "-g" || option == "-p" || option == "-r" || option == "-v" ||
                       option == "-x";
    if (known && args.size() < 3) {
        errorLine(fmt::format("ERROR: {} requires a file or song argument. Use --help for usage.", option));
        return 1;
    }
    const std::size_t maxArgs = option == "-p" ? 5 : option == "-x" ? 4 : known ? 3 : 2;
    if (args.size() > maxArgs) {
        errorLine(fmt::format("ERROR: Too many arguments for {}. Use --help for usage.", option));
        return 1;
    }

    bool raw = false;
    bool video = false;
    if (option == "-p") {
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "raw") {
                raw = true;
            } else if (args[i] == "video") {
                video = true;
            } else {
                errorLine(fmt::format("ERROR: Unsupported -p option: {}. Use --help.", args[i]));
                return 1;
            }
        }
        if (raw && video) {
            errorLine("ERROR: raw and video cannot be combined.");
            return 1;
        }
    }
    if (option == "-x" && args.size() == 4 && args[3] != "play" && args[3] != "extract") {
        errorLine("ERROR: -x action must be play or extract.");
        return 1;
    }

    // A tool that fails leaves no empty folders of its own making behind;
    // what it wrote stays, and so do the folders that hold it.
    CreatedFolders made;
    EmptyFolderCleanup cleanup(made);
    const CommandLineTools& tools = commandLineTools();
    if (option == "-c") {
        requireTool(tools.extractCursorPngs, option)(args[2], made);
    } else if (option == "-g") {
        requireTool(tools.extractHvbVdx, option)(args[2], made);
    } else if (option == "-p") {
        requireTool(tools.exportVdxFrames, option)(args[2], raw, made);
        if (video) {
            const std::filesystem::path file = pathFromUtf8(args[2]);
            unsigned char header[8];
            std::ifstream in(file, std::ios::binary);
            if (!in || !in.read(reinterpret_cast<char*>(header), sizeof header)) {
                throw std::runtime_error("Cannot read VDX frame rate");
            }
            unsigned rate = readU16Le(header + 6);
            if (rate == 0) rate = 15;
            requireTool(tools.makeVdxVideo, option)(file.parent_path() / file.stem(), static_cast<double>(rate));
        }
    } else if (option == "-r") {
        requireTool(tools.listRlIndex, option)(args[2]);
    } else if (option == "-v") {
        const std::string extension = asciiLower(pathToUtf8(pathFromUtf8(args[2]).extension()));
        if (extension == ".vdx") {
            requireTool(tools.dumpVdxFile, option)(args[2]);
        } else if (extension == ".hvb") {
            requireTool(tools.dumpHvbVdxInfo, option)(args[2]);
        } else {
            errorLine("ERROR: -v requires a .VDX file or a .HVB archive with its matching .RL index.");
            return 1;
        }
    } else if (option == "-x") {
        const int code = requireTool(tools.xmiTool, option)(args[2], args.size() == 4 ? args[3] : "extract");
        if (code != 0) return code;
    } else {
        errorLine(fmt::format("ERROR: Invalid option: {}", option));
        errorLine("Use -h, --h, -help or --help for available commands.");
        return -1;
    }
    cleanup.keep();
    return 0;
}

}  // namespace tavrin
