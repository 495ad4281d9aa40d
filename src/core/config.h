#pragma once
// The configuration store: one JSON object kept in config.json beside the
// executable. Every reader takes its own default, also when the stored value
// has the wrong type, so a hand-edited file never stops the program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin {

// The program's name and version (the build's TAVRIN_VERSION): the window titles.
inline constexpr std::string_view appVersion = "tavrin " TAVRIN_VERSION_TEXT;
extern const std::string_view defaultConfigText;

// Null until loadConfig has run, an object afterwards. Main thread only.
extern nlohmann::json appConfig;

std::filesystem::path configFilePath(const std::filesystem::path& name);
void mergeMissingKeys(nlohmann::json& target, const nlohmann::json& defaults);

// Throws std::runtime_error when the file exists but cannot be opened. When
// the file holds text that is no settings object, the defaults are loaded, the
// file's bytes are kept as config.json.bad beside it and the result is the
// warning for the user (without "WARNING: "; see reportConfigWarning); an
// empty file or white space alone loads the defaults without one.
std::optional<std::string> loadConfig(const std::string& fileName);
// Throws std::runtime_error on any write failure; the previous file stays
// intact. The main window keeps its position, size and monitor in appConfig
// as they change, so a save writes them as they are.
void saveConfig(const std::string& fileName);

// Typed readers: the default when the key is missing or of another type.
bool configBool(std::string_view key, bool fallback);
// Any number, a fraction truncated toward zero, a value beyond the signed
// 64-bit range taken as its nearer end; callers clamp to their own range.
std::int64_t configInt(std::string_view key, std::int64_t fallback);
double configNumber(std::string_view key, double fallback);
// The default also for a number beyond float's range.
float configFloat(std::string_view key, float fallback);
std::string configString(std::string_view key, std::string_view fallback);

}  // namespace tavrin
