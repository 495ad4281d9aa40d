// The configuration store on any config.json: loading never throws for bad
// text, leaves the file as it was, keeps an exact copy as config.json.bad
// exactly when it warns (never for white space alone), always ends with every
// default key, every typed reader answers, and a save followed by a load gives
// back the same object.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/unreadable_config.h"

namespace {

// A private folder for the file under test, removed when the fuzzer exits.
struct WorkFolder {
    std::filesystem::path path;
    WorkFolder() {
        // Memory-backed when there is such a folder: every save syncs its folder.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        path = base / ("tavrin-fuzz-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& workFolder() {
    static const WorkFolder folder;
    return folder.path;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = workFolder() / "config.json";
    const auto copy = workFolder() / "config.json.bad";
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    std::filesystem::remove(copy);
    tavrin::appConfig = nullptr;
    const std::optional<std::string> warning = tavrin::loadConfig(path.string());
    if (readBytes(path) != input) std::abort();
    if (warning.has_value()) {
        if (tavrin::isJsonWhiteSpace(input) || readBytes(copy) != input) std::abort();
        if (!warning->starts_with("Cannot read configuration file ")) std::abort();
    } else if (std::filesystem::exists(copy)) {
        std::abort();
    }

    const nlohmann::json defaults = nlohmann::json::parse(tavrin::defaultConfigText);
    if (!tavrin::appConfig.is_object()) std::abort();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!tavrin::appConfig.contains(it.key())) std::abort();
        tavrin::configBool(it.key(), false);
        tavrin::configInt(it.key(), 7);
        tavrin::configNumber(it.key(), 0.5);
        tavrin::configString(it.key(), "fallback");
    }
    const std::string renderer = tavrin::configString("renderer", "");
    if (renderer != "Vulkan" && renderer != "DirectX") std::abort();
    if (tavrin::appConfig.contains("renderMode") || tavrin::appConfig.contains("devMode")) std::abort();

    const nlohmann::json loaded = tavrin::appConfig;
    tavrin::saveConfig(path.string());
    tavrin::appConfig = nullptr;
    if (tavrin::loadConfig(path.string()).has_value()) std::abort();
    if (tavrin::appConfig != loaded) std::abort();
    return 0;
}
