#pragma once
// The hand-off block between the game, the update helper and the restarted
// game: a length-prefixed compact JSON text at the start of a 64 KiB shared
// section, the handle numbers the child inherits, and the two internal
// command-line forms that carry them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin {

inline constexpr std::size_t handoffSectionSize = 65536;
inline constexpr std::uint32_t handoffMaxTextLength = 65532;
inline constexpr std::string_view helperArgument = "--internal-update";
inline constexpr std::string_view restartArgument = "--internal-update-restart";

// The fields of a hand-off, from which makeUpdateHandoff builds the block's
// JSON object; texts are UTF-8.
struct UpdateHandoffFields {
    std::string target;
    std::string stage;
    std::string command;
    std::string cwd;
    std::string version;
    std::uint64_t size = 0;
    std::string digest;
    std::uint64_t parent = 0;
    std::uint64_t ready = 0;
    std::uint64_t go = 0;
    std::uint64_t cancel = 0;
};

nlohmann::json makeUpdateHandoff(const UpdateHandoffFields& fields);

// The compact text of the block; throws "Update restart arguments are too
// long." past 65532 bytes, and the library's error for invalid UTF-8.
std::string serializeUpdateHandoff(const nlohmann::json& handoff);

// Writes length and text to the start of a section view (at least 65536
// bytes) and zeroes the rest.
void writeHandoffBlock(std::span<std::uint8_t> view, std::string_view text);

// Reads a section view: "Invalid update handoff length." for a stored length
// of 0 or past 65532, the library's errors (as runtime errors) for bad JSON
// or a missing "protocol", "Unsupported update handoff protocol." unless it
// is the integer 1.
nlohmann::json readHandoffBlock(std::span<const std::uint8_t> view);

// The handle number of a member: an unsigned integer other than 0, else
// "Invalid inherited update handle." (a negative number would name a
// pseudo-handle such as the current process); a missing or non-number
// member gives the library's error as a runtime error.
std::uint64_t readInheritedHandle(const nlohmann::json& handoff, const char* name);

// A handle number on the command line: decimal digits only, within 64 bits,
// not 0; else "Invalid inherited update handle.".
std::uint64_t parseInheritedHandle(std::string_view text);

// A text member of the hand-off (the library's error as a runtime error when
// missing or not a string).
std::string handoffText(const nlohmann::json& handoff, const char* name);
// The new executable's size: a whole number from 0 to 2^64 - 1, else
// "Invalid update handoff size."; a missing or non-number member gives the
// library's error as a runtime error.
std::uint64_t handoffSize(const nlohmann::json& handoff);

// "\"" + helper path + "\" --internal-update " + section number.
std::u16string helperCommandLine(std::u16string_view helperPath, std::uint64_t section);

// command + " --internal-update-restart " + section + " " + ack + " " + process.
std::u16string restartCommandLine(std::u16string_view command, std::uint64_t section, std::uint64_t ack,
                                  std::uint64_t process);

}  // namespace tavrin
