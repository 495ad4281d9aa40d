#include <gtest/gtest.h>

#include "core/command_line.h"

namespace tavrin {
namespace {

TEST(CommandLineWords, OptionMatching) {
    struct Case {
        const char* word;
        bool help;
        const char* canonical;
    };
    const Case cases[] = {
        {"-h", true, "-h"},          {"--h", true, "-h"},         {"-help", true, "-h"},
        {"--help", true, "-h"},      {"help", false, "help"},     {"---help", false, "---help"},
        {"-HELP", false, "-HELP"},   {"--cursor", false, "-c"},   {"-c", false, "-c"},
        {"--hvb", false, "-g"},      {"-rl", false, "-r"},        {"--vdx", false, "-v"},
        {"-png", false, "-p"},       {"--xmi", false, "-x"},      {"x", false, "x"},
        {"-", false, "-"},           {"--", false, "--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHelpOption(c.word), c.help) << c.word;
        EXPECT_EQ(canonicalOption(c.word), c.canonical) << c.word;
    }
    EXPECT_EQ(normalizePngMode("--raw"), "raw");
    EXPECT_EQ(normalizePngMode("-v"), "video");
    EXPECT_EQ(normalizePngMode("raw"), "raw");
    EXPECT_EQ(normalizePngMode("video"), "video");
    EXPECT_EQ(normalizePngMode("-x"), "-x");
    EXPECT_EQ(normalizeXmiAction("-p"), "play");
    EXPECT_EQ(normalizeXmiAction("--extract"), "extract");
    EXPECT_EQ(normalizeXmiAction("stop"), "stop");
}

TEST(CommandLineWords, UsageTextIsExact) {
    EXPECT_EQ(usageText.size(), 1339u);
    EXPECT_TRUE(usageText.starts_with("tavrin\n\nUsage: tavrin.exe COMMAND [arguments]\n\n\t(no arguments)              \t"));
    EXPECT_TRUE(usageText.ends_with("\t-h, --h, -help, --help\t\t\t\t\t\t\tShow the command overview.\n"));
    std::size_t lines = 0;
    for (char c : usageText) lines += c == '\n';
    EXPECT_EQ(lines, 19u);
}

}  // namespace
}  // namespace tavrin
