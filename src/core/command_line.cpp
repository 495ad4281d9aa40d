#include "core/command_line.h"

#include <cstdio>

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

}  // namespace tavrin
