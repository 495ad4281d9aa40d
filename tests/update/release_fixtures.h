#pragma once
// Release entries as the release service lists them, for tests and fuzz seeds.

#include <string>

#include <nlohmann/json.hpp>

namespace tavrin::testing {

inline const std::string validDigest = "sha256:" + std::string(64, 'a');

// A published release with an uploaded "tavrin.exe" asset that passes every
// asset rule.
inline nlohmann::json releaseEntry(const std::string& tag, std::uint64_t size = 4096) {
    const std::string page = "https://github.com/dorquell/tavrin/releases";
    return nlohmann::json{
        {"tag_name", tag},
        {"name", "tavrin " + tag},
        {"body", "Notes for " + tag},
        {"published_at", "2026-11-21T10:00:00Z"},
        {"author", {{"login", "builder"}}},
        {"html_url", page + "/tag/" + tag},
        {"draft", false},
        {"prerelease", false},
        {"assets",
         nlohmann::json::array({
             {{"name", "tavrin.exe"},
              {"state", "uploaded"},
              {"size", size},
              {"digest", validDigest},
              {"browser_download_url", page + "/download/" + tag + "/tavrin.exe"}},
         })},
    };
}

}  // namespace tavrin::testing
