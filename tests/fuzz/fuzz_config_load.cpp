// The configuration store on any config.json: loading never throws for bad
// text, always ends with every default key, every typed reader answers, and a
// save followed by a load gives back the same object.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = workFolder() / "config.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tavrin::appConfig = nullptr;
    tavrin::loadConfig(path.string());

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
    tavrin::loadConfig(path.string());
    if (tavrin::appConfig != loaded) std::abort();
    return 0;
}
