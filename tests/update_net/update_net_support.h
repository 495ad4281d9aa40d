#pragma once
// What the updater's Windows tests share: the scripted server's scenario and
// request log, fixture files, and the folders the runner prepared.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/win32/wide_text.h"

namespace tavrin::nettest {

inline std::filesystem::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set (run through run_update_wintests.sh)");
    return std::filesystem::path(widen(value));
}

inline std::filesystem::path serverDir() { return environmentPath("TAVRIN_UPDATE_SERVER_DIR"); }
inline std::filesystem::path workDir() { return environmentPath("TAVRIN_UPDATE_WORK"); }

// The server runs on the Unix side: Z:\a\b is /a/b there.
inline std::string unixPath(const std::filesystem::path& path) {
    std::string text = narrow(std::filesystem::absolute(path).wstring());
    if (text.size() >= 2 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':') text.erase(0, 2);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Replaces the server's routes and empties its request log.
inline void serve(const nlohmann::json& scenario) {
    writeFile(serverDir() / "scenario.json", scenario.dump());
    std::error_code ignored;
    std::filesystem::remove(serverDir() / "requests.log", ignored);
}

// "HOST PATH" of every request since the last serve().
inline std::vector<std::string> requests() {
    std::vector<std::string> lines;
    std::ifstream in(serverDir() / "requests.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find(" accept=")));
    return lines;
}

inline std::vector<std::string> requestLines() {
    std::vector<std::string> lines;
    std::ifstream in(serverDir() / "requests.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline nlohmann::json textResponse(int status, const std::string& body) {
    return {{"status", status}, {"body", body}};
}

inline nlohmann::json redirect(const std::string& location, int status = 302) {
    return {{"status", status}, {"headers", {{"Location", location}}}};
}

inline nlohmann::json fileResponse(const std::filesystem::path& file) {
    return {{"status", 200}, {"file", unixPath(file)}};
}

inline std::filesystem::path freshWorkFolder(const std::string& name) {
    const std::filesystem::path folder = workDir() / ("case-" + name);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace tavrin::nettest
