#include "core/command_line.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utf8_path.h"
#include "core/ascii.h"

namespace tavrin {

const OptionAlias optionAliases[7] = {
    {"h", "help", "-h"}, {"c", "cursor", "-c"}, {"g", "hvb", "-g"}, {"r", "rl", "-r"},
    {"v", "vdx", "-v"},  {"p", "png", "-p"},    {"x", "xmi", "-x"},
};

const std::string_view usageText =
    "tavrin\n"
    "\n"
    "Usage: tavrin.exe COMMAND [arguments]\n"
    "\n"
    "\t(no arguments)              \t\t\t\t\tOpen the game launcher/settings window.\n"
    "\t!                           \t\t\t\t\tStart the game directly.\n"
    "\t-c, --c, -cursor, --cursor ROB.HVB\t\t\t\tExtract retail cursor animations to ./ROB_HVB/*/PNG/.\n"
    "\t-g, --g, -hvb, --hvb FILE.RL\t\t\t\t\tExtract VDX files from the matching FILE.HVB into FILE/.\n"
    "\t-r, --r, -rl, --rl FILE.RL\t\t\t\t\t\tList RL names, offsets and lengths; no HVB is required.\n"
    "\t-v, --v, -vdx, --vdx FILE.VDX|FILE.HVB\t\t\tShow VDX header, bitmap geometry and chunk/compression table.\n"
    "                              \t\t\t\t\t\tHVB input inspects each VDX using the matching FILE.RL index.\n"
    "\t-p, --p, -png, --png FILE.VDX [raw|video]\t\tExport full frames beside the VDX in FILE/; also export WAV audio.\n"
    "                              \t\t\t\t\t\t\tDefault:\tindexed PNG where available.\n"
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\traw:\t\tRGB24 .raw files.\n"
    "                              \t\t\t\t\t\t\tvideo:\t\tmake a silent MKV at the VDX header frame rate using FFmpeg,\n"
    "                              \t\t\t\t\t\t\t\t\t\tthen preview with ffplay. Requires both programs on PATH.\n"
    "\t-x, --x, -xmi, --xmi SONG [extract|play]\t\tConvert a song from XMI.RL/XMI.HVB to SONG.mid (default),\n"
    "                              \t\t\t\t\t\tor play it with the configured MIDI backend. SONG omits .XMI.\n"
    "\t-h, --h, -help, --help\t\t\t\t\t\t\tShow the command overview.\n";

bool matchesOption(std::string_view argument, std::string_view shortName, std::string_view longName) {
    if (argument.starts_with("--")) {
        argument.remove_prefix(2);
    } else if (argument.starts_with("-")) {
        argument.remove_prefix(1);
    } else {
        return false;
    }
    return argument == shortName || argument == longName;
}

bool isHelpOption(std::string_view argument) { return matchesOption(argument, "h", "help"); }

std::string canonicalOption(std::string_view argument) {
    for (const OptionAlias& alias : optionAliases) {
        if (matchesOption(argument, alias.shortName, alias.longName)) return std::string(alias.canonical);
    }
    return std::string(argument);
}

std::string normalizePngMode(std::string_view word) {
    if (matchesOption(word, "r", "raw")) return "raw";
    if (matchesOption(word, "v", "video")) return "video";
    return std::string(word);
}

std::string normalizeXmiAction(std::string_view word) {
    if (matchesOption(word, "e", "extract")) return "extract";
    if (matchesOption(word, "p", "play")) return "play";
    return std::string(word);
}

void printUsage() {
    std::fwrite(usageText.data(), 1, usageText.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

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

    const CommandLineTools& tools = commandLineTools();
    if (option == "-c") {
        requireTool(tools.extractCursorPngs, option)(args[2]);
    } else if (option == "-g") {
        requireTool(tools.extractHvbVdx, option)(args[2]);
    } else if (option == "-p") {
        requireTool(tools.exportVdxFrames, option)(args[2], raw);
        if (video) {
            const std::filesystem::path file = pathFromUtf8(args[2]);
            unsigned char header[8];
            std::ifstream in(file, std::ios::binary);
            if (!in || !in.read(reinterpret_cast<char*>(header), sizeof header)) {
                throw std::runtime_error("Cannot read VDX frame rate");
            }
            unsigned rate = static_cast<unsigned>(header[6]) | (static_cast<unsigned>(header[7]) << 8);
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
    return 0;
}

}  // namespace tavrin
