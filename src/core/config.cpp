#include "core/config.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "core/json_numbers.h"
#include "core/platform.h"
#include "core/utf8_path.h"
#include "core/ascii.h"
#include "core/unreadable_config.h"

namespace tavrin {

const std::string_view defaultConfigText =
    "{\n"
    "    \"fullscreen\": false,\n"
    "    \"width\": 640,\n"
    "    \"renderer\": \"Vulkan\",\n"
    "    \"qsxMicroscopePolicy\": \"dos\",\n"
    "    \"qsxHotspotPolicy\": \"dos\",\n"
    "    \"display\": 1,\n"
    "    \"x\": 100,\n"
    "    \"y\": 100,\n"
    "    \"pcmEnabled\": true,\n"
    "    \"pcmVolume\": 100,\n"
    "    \"midiEnabled\": true,\n"
    "    \"midiMode\": \"opl3\",\n"
    "    \"midiBank\": 0,\n"
    "    \"midiVolume\": 100,\n"
    "    \"soundFont\": \"default.sf2\",\n"
    "    \"mlookSensitivity\": 50,\n"
    "    \"raycastFov\": 90,\n"
    "    \"raycastSupersample\": 4,\n"
    "    \"raycastMegatextureResidentHeight\": 256\n"
    "}";

nlohmann::json appConfig;

std::filesystem::path configFilePath(const std::filesystem::path& name) {
    if (name.is_absolute()) return name;
    return (executableDirectory() / name).lexically_normal();
}

void mergeMissingKeys(nlohmann::json& target, const nlohmann::json& defaults) {
    if (!target.is_object() || !defaults.is_object()) return;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        auto found = target.find(it.key());
        if (found == target.end()) {
            target[it.key()] = it.value();
        } else if (found->is_object() && it.value().is_object()) {
            mergeMissingKeys(*found, it.value());
        }
    }
}

namespace {

const nlohmann::json* configMember(std::string_view key) {
    if (!appConfig.is_object()) return nullptr;
    auto it = appConfig.find(key);
    return it == appConfig.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> loadConfig(const std::string& fileName) {
    const std::filesystem::path path = configFilePath(fileName);
    const nlohmann::json defaults = nlohmann::json::parse(defaultConfigText);

    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream out(path);  // text mode, as the defaults are meant to be read by people
        if (out) out << defaultConfigText;
        out.close();
        if (!out || !std::filesystem::exists(path, ec)) {
            // An executable folder we cannot write to must not stop the game:
            // run on the defaults held in memory.
            std::error_code removeEc;
            std::filesystem::remove(path, removeEc);
            std::fprintf(stderr, "WARNING: Cannot create configuration file %s; using the default settings\n",
                         pathToUtf8(path).c_str());
            appConfig = defaults;
            return std::nullopt;
        }
    }

    // The bytes as they are on disk: a kept copy must be exact, and the place
    // of a parse error is counted in them.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Failed to open configuration file: " + pathToUtf8(path));
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();

    // Stream extraction, so that text after a complete value is ignored.
    std::istringstream text(bytes);
    std::optional<std::string> unreadable;
    try {
        text >> appConfig;
        unreadable = nonObjectReason(appConfig);
    } catch (const nlohmann::json::parse_error& error) {
        appConfig = defaults;
        unreadable = parseErrorReason(bytes, error.byte);
    } catch (const nlohmann::json::exception& error) {
        // A number beyond the range of a double: the parser names the number
        // but gives no place.
        appConfig = defaults;
        unreadable = jsonErrorReason(error);
    }
    // The next save writes the defaults over the file: keep what it held.
    std::optional<std::string> warning;
    if (unreadable && !isJsonWhiteSpace(bytes)) warning = keepUnreadableConfig(path, bytes, *unreadable);

    if (appConfig.is_object()) {
        mergeMissingKeys(appConfig, defaults);
    } else {
        appConfig = defaults;
    }
    appConfig.erase("renderMode");
    appConfig.erase("devMode");

    appConfig["renderer"] = asciiUpper(configString("renderer", "Vulkan")) == "DIRECTX" ? "DirectX" : "Vulkan";
    return warning;
}

void saveConfig(const std::string& fileName) {
    const std::filesystem::path path = configFilePath(fileName);

    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::out | std::ios::trunc);
        if (!out) throw std::runtime_error("Failed to save temporary configuration file: " + pathToUtf8(tmp));
        out << appConfig.dump(4) << '\n';
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            throw std::runtime_error("Failed while writing configuration file: " + pathToUtf8(tmp));
        }
        out.close();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            throw std::runtime_error("Failed while writing configuration file: " + pathToUtf8(tmp));
        }
    }
    auto moved = replaceFileWriteThrough(tmp, path);
    if (!moved) {
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error(
            fmt::format("Failed to replace configuration file: {} (error {})", pathToUtf8(path), moved.error()));
    }
}

bool configBool(std::string_view key, bool fallback) {
    const nlohmann::json* value = configMember(key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

std::int64_t configInt(std::string_view key, std::int64_t fallback) {
    const nlohmann::json* value = configMember(key);
    return value != nullptr ? jsonSaturatedInteger<std::int64_t>(*value).value_or(fallback) : fallback;
}

double configNumber(std::string_view key, double fallback) {
    const nlohmann::json* value = configMember(key);
    return value != nullptr ? jsonFiniteNumber<double>(*value).value_or(fallback) : fallback;
}

float configFloat(std::string_view key, float fallback) {
    const nlohmann::json* value = configMember(key);
    return value != nullptr ? jsonFiniteNumber<float>(*value).value_or(fallback) : fallback;
}

std::string configString(std::string_view key, std::string_view fallback) {
    const nlohmann::json* value = configMember(key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

}  // namespace tavrin
