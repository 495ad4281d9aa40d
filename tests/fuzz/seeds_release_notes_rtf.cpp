// Seed files for fuzz_release_notes_rtf: a piece-size byte, then notes with
// every construct the converter knows and some it does not.
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> releaseNotesRtfSeeds() {
    const std::vector<std::string> texts = {
        std::string("\x07") + "# Heading\n## Two\n####### Seven\n- item\n* item\n+ item\n-no\r\n",
        std::string("\x00", 1) + "**bold** *italic* `code` [label](https://a/b) ![img](p.png) [open](",
        std::string("\xFF") + "<br><b>x</b><a href=\"https://x\">y</a><img src='s' alt=\"a\"><div>&amp;&lt;&copy;",
        std::string("\x10") + "```\n# not a heading *x*\n```\n\xF0\x9F\x98\x80 caf\xC3\xA9 {braces} back\\slash\ttab",
        std::string("\x01") + std::string(300, '[') + std::string(300, '<') + "](x)>",
        std::string("\x02") + "bad \xC3",
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::string& text : texts) seeds.emplace_back(text.begin(), text.end());
    return seeds;
}

}  // namespace tavrin::fuzzseeds
