// A hand-off section of any content: reading it gives a protocol-1 object or
// a runtime error; an object read back is written and read again unchanged,
// and its handle members give a number other than 0, its size a whole number
// equal to the member's, or the texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/update_handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> section(tavrin::handoffSectionSize, 0);
    std::memcpy(section.data(), data, std::min(size, section.size()));
    nlohmann::json handoff;
    try {
        handoff = tavrin::readHandoffBlock(section);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const nlohmann::json& protocol = handoff.at("protocol");
    if (!protocol.is_number_integer() || protocol.get<std::int64_t>() != 1) std::abort();

    for (const char* name : {"parent", "ready", "go", "cancel"}) {
        try {
            if (tavrin::readInheritedHandle(handoff, name) == 0) std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    try {
        // A size read is a whole number of at most 64 bits; anything else is refused.
        const std::uint64_t size = tavrin::handoffSize(handoff);
        const nlohmann::json& member = handoff.at("size");
        if (member.get<double>() != static_cast<double>(size)) std::abort();
    } catch (const std::runtime_error&) {
    }
    for (const char* name : {"target", "stage", "command", "cwd", "version", "digest"}) {
        try {
            tavrin::handoffText(handoff, name);
        } catch (const std::runtime_error&) {
        }
    }

    std::string text;
    try {
        text = tavrin::serializeUpdateHandoff(handoff);
    } catch (const std::runtime_error&) {
        return 0;  // longer once written compactly than the section allows
    }
    std::vector<std::uint8_t> again(tavrin::handoffSectionSize, 0xAA);
    tavrin::writeHandoffBlock(again, text);
    if (tavrin::readHandoffBlock(again) != handoff) std::abort();
    return 0;
}
