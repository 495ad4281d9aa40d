#pragma once
// Failures of the updater are runtime errors whose text is final and shown
// to the user unchanged. A few carry the system's own text for an error code.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrin {

// message + " (Windows " + code + "): " + the system's text for the code.
// The Windows build reads the text from the system message table; the native
// build, which has no such table, gives a short stand-in text.
std::runtime_error makeWindowsError(std::string_view message, std::uint32_t code);

// The suffix form shared by both builds.
std::string windowsErrorText(std::string_view message, std::uint32_t code, std::string_view systemText);

// "Windows cryptography failed (status " + signed decimal + ").".
std::string cryptoStatusText(std::int32_t status);

// Throws "Update cancelled." once the flag is set.
void throwIfCancelled(const std::atomic<bool>& cancel);

// Runs `work`; a failure of the JSON library becomes a runtime error with the
// library's own text, so that callers which show runtime errors show it too.
template <class Work>
decltype(auto) withJsonErrorsAsRuntime(Work&& work);

}  // namespace tavrin

#include <nlohmann/json.hpp>

namespace tavrin {

// Throws the JSON library's own type error ("type must be number, but is
// ...") when the member holds no number; a caller then reads the number with
// the core's guarded readers.
inline void requireJsonNumber(const nlohmann::json& member) {
    if (!member.is_number()) (void)member.get<std::uint64_t>();
}

template <class Work>
decltype(auto) withJsonErrorsAsRuntime(Work&& work) {
    try {
        return work();
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(error.what());
    }
}

}  // namespace tavrin
