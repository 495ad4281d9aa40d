#include "audio/xmi_cache.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "audio/midi_track.h"
#include "audio/xmi_to_midi.h"
#include "core/asset_root.h"
#include "core/rl_index.h"

namespace tavrin {
namespace {

// Converted songs by name. The main thread fills it and the General MIDI
// worker may add a song it converts; the lock keeps the two apart.
struct XmiCache {
    std::mutex mutex;
    std::unordered_map<std::string, MusicSong> songs;
};
XmiCache xmiCache;

void printLine(const std::string& text) { printMusicLine(text.c_str()); }

std::string keyOf(const std::string& entryName) { return entryName.substr(0, entryName.find('.')); }

Result<std::vector<RlEntry>> readXmiIndex() {
    const Result<std::filesystem::path> path = resolveAssetPath("XMI.RL");
    if (!path.ok()) return makeError(path.error());
    return readRlIndex(path.value(), true);
}

MusicSong convert(const RlEntry& entry) {
    return std::make_shared<const std::vector<std::uint8_t>>(convertXmiToMidi(entry));
}

}  // namespace

void preloadXmiCache() {
    {
        std::lock_guard lock(xmiCache.mutex);
        if (!xmiCache.songs.empty()) return;
    }
    const Result<std::vector<RlEntry>> index = readXmiIndex();
    if (!index.ok()) {
        printLine(fmt::format("ERROR: Cannot preload XMI cache: {}", index.error()));
        return;
    }
    for (const RlEntry& entry : index.value()) {
        const std::string key = keyOf(entry.name);
        if (key.empty()) continue;
        {
            std::lock_guard lock(xmiCache.mutex);
            if (xmiCache.songs.count(key) != 0) continue;
        }
        try {
            MusicSong song = convert(entry);
            std::lock_guard lock(xmiCache.mutex);
            xmiCache.songs.emplace(key, std::move(song));
        } catch (const std::exception& error) {
            printLine(fmt::format("WARNING: Cannot cache XMI '{}': {}", key, error.what()));
        }
    }
}

MusicSong findCachedXmi(const std::string& name) {
    std::lock_guard lock(xmiCache.mutex);
    const auto found = xmiCache.songs.find(name);
    return found == xmiCache.songs.end() ? nullptr : found->second;
}

MusicSong loadXmiSong(const std::string& name) {
    if (MusicSong song = findCachedXmi(name)) return song;
    const Result<std::vector<RlEntry>> index = readXmiIndex();
    if (!index.ok()) {
        printLine(fmt::format("ERROR: Cannot read XMI index: {}", index.error()));
        return nullptr;
    }
    for (const RlEntry& entry : index.value()) {
        if (keyOf(entry.name) != name) continue;
        try {
            MusicSong song = convert(entry);
            std::lock_guard lock(xmiCache.mutex);
            xmiCache.songs.emplace(name, song);
            return song;
        } catch (const std::exception& error) {
            printLine(fmt::format("ERROR: Cannot convert XMI '{}': {}", name, error.what()));
            return nullptr;
        }
    }
    return nullptr;
}

void clearXmiCache() {
    std::lock_guard lock(xmiCache.mutex);
    xmiCache.songs.clear();
}

}  // namespace tavrin
