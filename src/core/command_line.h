#pragma once
// Command-line words: option matching and the usage text. The tools' dispatch
// is tools/assets/command_line_tools.h.

#include <string>
#include <string_view>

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

}  // namespace tavrin
