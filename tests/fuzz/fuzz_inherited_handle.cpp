// A handle argument of any text: a number other than 0 that the text names
// exactly in decimal (leading zeros allowed), or "Invalid inherited update
// handle.".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "update/update_handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint64_t value = 0;
    try {
        value = tavrin::parseInheritedHandle(text);
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()) != "Invalid inherited update handle.") std::abort();
        return 0;
    }
    if (value == 0) std::abort();
    const std::size_t firstDigit = text.find_first_not_of('0');
    if (firstDigit == std::string::npos || text.substr(firstDigit) != std::to_string(value)) std::abort();
    return 0;
}
