// Seed files for fuzz_update_handoff: a written hand-off, its length fields
// at the bounds, another protocol, handle members of the wrong kind and
// sizes that are no 64-bit whole number.
#include <cstdint>
#include <string>
#include <vector>

#include "update/update_handoff.h"

namespace tavrin::fuzzseeds {
namespace {

std::vector<std::uint8_t> block(std::uint32_t length, const std::string& text) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::vector<std::uint8_t> written(const std::string& text) {
    return block(static_cast<std::uint32_t>(text.size()), text);
}

}  // namespace

std::vector<std::vector<std::uint8_t>> updateHandoffSeeds() {
    UpdateHandoffFields fields;
    fields.target = "C:\\Games\\tavrin.exe";
    fields.stage = "C:\\Games\\.tavrin-update-00112233445566778899aabbccddeeff";
    fields.command = "\"C:\\Games\\tavrin.exe\" !";
    fields.cwd = "C:\\Games";
    fields.version = "v1.0.20261121.0";
    fields.size = 4096;
    fields.digest = "sha256:" + std::string(64, 'a');
    fields.parent = 4;
    fields.ready = 8;
    fields.go = 12;
    fields.cancel = 16;
    const std::string text = serializeUpdateHandoff(makeUpdateHandoff(fields));
    return {
        written(text),
        block(0, text),
        block(65533, text),
        written("{\"protocol\":2}"),
        written("{\"protocol\":1,\"go\":-5,\"ready\":0,\"parent\":1.5,\"cancel\":\"4\"}"),
        written("{\"protocol\":1,\"target\":1}"),
        written("{\"protocol\":1,\"size\":4E096}"),
        written("{\"protocol\":1,\"size\":-1}"),
        written("{\"protocol\":1,\"size\":4096.0}"),
        written("[1]"),
    };
}

}  // namespace tavrin::fuzzseeds
