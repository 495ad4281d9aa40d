// Seed files for fuzz_inherited_handle: handle arguments accepted and refused.
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> inheritedHandleSeeds() {
    const std::vector<std::string> texts = {"4", "1236", "0012", "18446744073709551615", "18446744073709551616",
                                            "0", "12a", "-5", "", " 7"};
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::string& text : texts) seeds.emplace_back(text.begin(), text.end());
    return seeds;
}

}  // namespace tavrin::fuzzseeds
