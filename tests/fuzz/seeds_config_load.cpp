// Seed files for fuzz_config_load: the default text, partial and hand-edited
// files, wrong types, numbers beyond every reader's type, trailing text and
// broken JSON.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/config.h"

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> configLoadSeeds() {
    const std::string_view texts[] = {
        defaultConfigText,
        "{}",
        "{\"width\": 1000, \"display\": 2, \"renderer\": \"directx\"}",
        "{\"renderer\": 1, \"width\": \"x\", \"fullscreen\": \"yes\", \"pcmVolume\": 1e300}",
        "{\"renderMode\": 3, \"devMode\": true, \"extra\": {\"nested\": [1, 2.5, null]}}",
        "{\"x\": -9223372036854775808, \"y\": 18446744073709551615, \"midiBank\": -0.0}",
        "{\"raycastScale\": 1e-12, \"raycastFalloffMul\": -1e39, \"raycastFovMul\": 1e39, \"raycastFov\": 1e300, "
        "\"mlookSensitivity\": -1e300, \"raycastSupersample\": 4E096, \"raycastMegatextureResidentHeight\": 1e300}",
        "{\"width\": 4E096, \"display\": 4294967297, \"x\": 9223372036854775807, \"y\": -1e30, "
        "\"pcmVolume\": 18446744073709551615, \"midiVolume\": -1e30, \"midiBank\": 2048.7, \"gameState\": "
        "{\"audio\": {\"pcmSampleRate\": 4E096, \"pcmChannels\": 2.0, \"pcmBitsPerSample\": -1e30}}}",
        "{\"soundFont\": \"\\u00e9t\\u00e9 \\ud83c\\udfb5.sf2\"} trailing text",
        "[1, 2, 3]",
        "{\"width\": ",
        "",
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (std::string_view text : texts) seeds.emplace_back(text.begin(), text.end());
    return seeds;
}

}  // namespace tavrin::fuzzseeds
