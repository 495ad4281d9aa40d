#include "engine/basement_companion.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "core/platform.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The largest companion worth reading: the line is 62 bytes.
constexpr std::size_t companionReadLimit = 4096;

std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n\v\f", at);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t\r\n\v\f", start);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        at = end;
    }
    return fields;
}

// A whole field of hexadecimal digits that fits the type.
template <class T>
std::optional<T> parseHex(std::string_view field) {
    T value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::optional<std::string> readCompanion(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(companionReadLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

Result<void> writeCompanion(const fs::path& path, const std::string& line) {
    const std::string pathText = path.string();
    fs::path temporary = path;
    temporary += ".tmp";
    std::error_code ec;
    fs::remove(temporary, ec);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return makeError("Cannot write basement save companion " + pathText);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, ec);
            return makeError("Cannot write basement save companion " + pathText);
        }
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return makeError("Cannot close basement save companion " + pathText);
        }
    }
    // Through a temporary file, so an interrupted write never leaves a
    // truncated companion behind.
    if (!replaceFileWriteThrough(temporary, path).ok()) {
        fs::remove(temporary, ec);
        return makeError("Cannot write basement save companion " + pathText);
    }
    return {};
}

}  // namespace

fs::path basementCompanionPath(const fs::path& savePath) {
    fs::path path = savePath;
    path += ".tavrin";
    return path;
}

std::string formatBasementCompanion(std::span<const std::uint8_t> saveBytes, const BasementPosition& pose) {
    return fmt::format("{} {:016x} {:08x} {:08x} {:08x}\n", basementCompanionMagic, fnv1a64(saveBytes),
                       std::bit_cast<std::uint32_t>(pose.x), std::bit_cast<std::uint32_t>(pose.y),
                       std::bit_cast<std::uint32_t>(pose.angle));
}

namespace {

// The view angle within one turn, [0, 2 pi), as the game keeps it and writes
// it; an angle the game wrote comes back unchanged. A finite angle far
// outside that turn (a hand-edited file) would otherwise reach the map
// overlay, which brings an angle into range a turn at a time: for an angle
// beyond about 1e8 radians a turn is below a float's step and that never ends.
float withinOneTurn(float angle) {
    constexpr double turn = 2.0 * std::numbers::pi;
    double wrapped = std::fmod(static_cast<double>(angle), turn);
    if (wrapped < 0.0) wrapped += turn;
    const auto single = static_cast<float>(wrapped);
    return single < static_cast<float>(turn) ? single : 0.0f;
}

}  // namespace

std::optional<BasementPosition> parseBasementCompanion(std::string_view text,
                                                       std::span<const std::uint8_t> saveBytes) {
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() < 5 || fields[0] != basementCompanionMagic) return std::nullopt;
    const std::optional<std::uint64_t> digest = parseHex<std::uint64_t>(fields[1]);
    if (!digest || *digest != fnv1a64(saveBytes)) return std::nullopt;
    float values[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::uint32_t> bits = parseHex<std::uint32_t>(fields[2 + i]);
        if (!bits) return std::nullopt;
        values[i] = std::bit_cast<float>(*bits);
        if (!std::isfinite(values[i])) return std::nullopt;
    }
    return BasementPosition{values[0], values[1], withinOneTurn(values[2])};
}

Result<void> writeBasementCompanion(EngineState& state, bool loaded, std::uint8_t slot, const fs::path& savePath,
                                    std::span<const std::uint8_t> saveBytes) {
    const fs::path path = basementCompanionPath(savePath);
    if (loaded) {
        state.dungeon.raycasterParked = false;
        state.dungeon.savedBasementPosition.reset();
        // A missing, unreadable, stale or damaged companion is simply ignored.
        if (const std::optional<std::string> text = readCompanion(path)) {
            state.dungeon.savedBasementPosition = parseBasementCompanion(*text, saveBytes);
        }
        return {};
    }
    const RaycastState& raycast = state.raycast;
    if (state.dungeon.raycasterParked && state.session.gameMenuOpen && raycast.map != nullptr) {
        const BasementPosition pose{raycast.player.x, raycast.player.y, raycast.player.angle};
        return writeCompanion(path, formatBasementCompanion(saveBytes, pose));
    }
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return makeError("Cannot remove basement save companion " + path.string());
    }
    return {};
}

}  // namespace tavrin
