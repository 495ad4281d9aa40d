#pragma once
// A config.json whose text is not a settings object. The program then runs on
// the default settings, and the next save writes them over the file: before
// that happens the file's bytes are kept beside it as config.json.bad, and the
// user is told once, in the same words on standard error, in the log and in
// the launcher.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin {

// Line and column, both from 1, of the character at a 1-based byte position
// (one past the end names the place after the last character). The column
// counts UTF-8 characters, as an editor shows them.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPlace textPlace(std::string_view bytes, std::size_t position);

// True when the bytes hold nothing but JSON white space: such a file holds no
// settings to lose.
bool isJsonWhiteSpace(std::string_view bytes);

// Why text that parsed as a JSON value is no settings object ("it holds an
// array, not an object"); nothing when it is an object.
std::optional<std::string> nonObjectReason(const nlohmann::json& value);
// Why text did not parse: the place of a parse error in the bytes
// ("not valid JSON at line 1, column 33").
std::string parseErrorReason(std::string_view bytes, std::size_t errorByte);
// Why text did not parse, for the parser's other errors: its own words
// ("not valid JSON (number overflow parsing '1e999')").
std::string jsonErrorReason(const nlohmann::json::exception& error);

// Keeps the bytes of the unreadable file at configPath beside it as
// config.json.bad (replacing an older copy, never half written) and returns
// the warning (without "WARNING: "), which also says when the copy failed.
std::string keepUnreadableConfig(const std::filesystem::path& configPath, std::string_view bytes,
                                 std::string_view reason);

// The warning as a line beginning "WARNING: " on standard error and in the log.
void reportConfigWarning(std::string_view warning);

}  // namespace tavrin
