#include "core/unreadable_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "core/platform.h"
#include "core/result.h"
#include "core/utf8_path.h"

namespace tavrin {
namespace {

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The copy goes through a temporary name moved over the target, as saves do:
// a crash leaves the old copy or the new one, never half of one.
Status writeFileReplacing(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::error_code ignored;
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            const int error = errno;
            return makeError("cannot create " + pathToUtf8(temporary) +
                             (error != 0 ? ": " + std::generic_category().message(error) : std::string()));
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ignored);
            return makeError("writing " + pathToUtf8(temporary) + " failed");
        }
    }
    if (auto flushed = flushFileToDisk(temporary); !flushed) {
        std::filesystem::remove(temporary, ignored);
        return makeError(fmt::format("{} could not be flushed to disk (error {})", pathToUtf8(temporary),
                                     flushed.error()));
    }
    if (auto moved = replaceFileWriteThrough(temporary, path); !moved) {
        std::filesystem::remove(temporary, ignored);
        return makeError(fmt::format("moving {} over it failed (error {})", pathToUtf8(temporary), moved.error()));
    }
    return {};
}

}  // namespace

TextPlace textPlace(std::string_view bytes, std::size_t position) {
    // The bytes before the one at the position (all of them past the end).
    const std::size_t before = std::min(position > 0 ? position - 1 : 0, bytes.size());
    TextPlace place;
    for (std::size_t i = 0; i < before; ++i) {
        if (bytes[i] == '\n') {
            ++place.line;
            place.column = 1;
        } else if (!isUtf8Continuation(bytes[i])) {
            ++place.column;
        }
    }
    return place;
}

bool isJsonWhiteSpace(std::string_view bytes) { return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::optional<std::string> nonObjectReason(const nlohmann::json& value) {
    const char* kind = nullptr;
    switch (value.type()) {
        case nlohmann::json::value_t::object:
            return std::nullopt;
        case nlohmann::json::value_t::array:
            kind = "an array";
            break;
        case nlohmann::json::value_t::string:
            kind = "a string";
            break;
        case nlohmann::json::value_t::boolean:
            kind = value.get<bool>() ? "true" : "false";
            break;
        case nlohmann::json::value_t::null:
            kind = "null";
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            kind = "a number";
            break;
        default:
            kind = "no JSON value";
            break;
    }
    return fmt::format("it holds {}, not an object", kind);
}

std::string parseErrorReason(std::string_view bytes, std::size_t errorByte) {
    const TextPlace place = textPlace(bytes, errorByte);
    return fmt::format("not valid JSON at line {}, column {}", place.line, place.column);
}

std::string jsonErrorReason(const nlohmann::json::exception& error) {
    // The text after the library's "[json.exception.KIND.ID] ".
    const std::string_view what = error.what();
    const std::size_t end = what.find("] ");
    return fmt::format("not valid JSON ({})", end == std::string_view::npos ? what : what.substr(end + 2));
}

std::string keepUnreadableConfig(const std::filesystem::path& configPath, std::string_view bytes,
                                 std::string_view reason) {
    std::filesystem::path copy = configPath;
    copy += ".bad";
    const Status kept = writeFileReplacing(copy, bytes);
    const std::string head = fmt::format("Cannot read configuration file {}: {}; using the default settings",
                                         pathToUtf8(configPath), reason);
    if (!kept) return fmt::format("{}; could not keep a copy as {}: {}", head, pathToUtf8(copy), kept.error());
    return fmt::format("{}, and a copy of the file is kept as {}", head, pathToUtf8(copy));
}

void reportConfigWarning(std::string_view warning) {
    const std::string line = fmt::format("WARNING: {}", warning);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    appendLog("ENGINE", line);
}

}  // namespace tavrin
