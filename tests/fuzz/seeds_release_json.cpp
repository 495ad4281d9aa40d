// Seed files for fuzz_release_json: release lists as the service sends them,
// a full page followed by a short one, and broken and unexpected answers.
#include <cstdint>
#include <string>
#include <vector>

#include "update/release_fixtures.h"

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> releaseJsonSeeds() {
    using nlohmann::json;
    json draft = testing::releaseEntry("9.0.0.0");
    draft["draft"] = true;
    json notes = testing::releaseEntry("v2.0.0.1");
    notes["body"] = "# Title\n- **bold** [link](https://x) <br> &amp; \xC3\xA9\n```\ncode\n```";
    notes["prerelease"] = true;
    json badAsset = testing::releaseEntry("3.0.0.0", 12);
    badAsset["assets"].push_back({{"name", "readme.txt"}, {"size", 5}});
    json full = json::array();
    for (int i = 0; i < 100; ++i) full.push_back(testing::releaseEntry("1.0.0." + std::to_string(i)));

    // Sizes the parser keeps as doubles: a fraction and 2^64.
    std::string sizes = json::array({testing::releaseEntry("4.0.0.0", 777777)}).dump();
    sizes.replace(sizes.find("777777"), 6, "2048.7");
    std::string beyond = json::array({testing::releaseEntry("4.0.0.1", 777777)}).dump();
    beyond.replace(beyond.find("777777"), 6, "18446744073709551616");

    const std::vector<std::string> texts = {
        sizes,
        beyond,
        json::array({testing::releaseEntry("1.0.20261121.0"), draft, notes}).dump(),
        json::array({badAsset, testing::releaseEntry("latest")}).dump(),
        full.dump() + std::string(1, '\0') + json::array({testing::releaseEntry("2.0.0.0")}).dump(),
        "{\"message\": \"API rate limit exceeded\"}",
        "[{\"tag_name\": \"1.2.3.4\", \"html_url\": 5}]",
        "[1, \"x\", null]",
        "[",
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::string& text : texts) seeds.emplace_back(text.begin(), text.end());
    return seeds;
}

}  // namespace tavrin::fuzzseeds
