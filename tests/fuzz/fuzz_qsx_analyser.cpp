// Feeds arbitrary bytes to the script analyser as a compiled script. A bad
// script must end in one of the analyser's errors; a script it accepts must be
// decoded without gaps, agree with the interpreter on every instruction's
// length, and list and assemble back to exactly the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "script/qsx_opcodes.h"
#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrin;
    if (size == 0) return 0;
    // The first byte picks the hotspot convention; the rest is the script.
    const int convention = data[0] & 1;
    const std::span<const std::uint8_t> script(data + 1, size - 1);
    static const RlNameIndex names = {{0x0000, "AT[0]=INTRO.VDX"}, {0x0402, "B[2]=HALL.VDX"}};

    QsxAnalysis analysis;
    try {
        analysis = analyseQsxBytes(script, "FUZZ.QSX", names, convention);
    } catch (const std::runtime_error&) {
        return 0;
    }

    std::size_t expected = 0;
    for (const QsxInstruction& instruction : analysis.instructions) {
        check(instruction.address == expected);
        check(!instruction.bytes.empty());
        const std::optional<std::uint32_t> end = instructionEnd(script, instruction.address);
        check(end.has_value() && *end == instruction.address + instruction.bytes.size());
        expected += instruction.bytes.size();
    }
    check(expected == script.size());
    for (const QsxInputLoop& loop : analysis.inputLoops) {
        check(loop.address <= loop.end && loop.end < script.size());
        for (const SceneCandidate& candidate : loop.candidates) check(candidate.address < script.size());
    }

    const std::string listing = writeQsxListing(analysis);
    const std::vector<std::uint8_t> assembled = assembleQsxListing(listing);
    check(assembled.size() == script.size() && std::equal(assembled.begin(), assembled.end(), script.begin()));
    return 0;
}
