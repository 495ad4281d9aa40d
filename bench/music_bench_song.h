#pragma once
// What the music benches play: a song that keeps 64 notes sounding, and the
// SoundFont the program embeds, read from the file it is built from.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "audio/synth_setup.h"
#include "core/asset_root.h"
#include "core/config.h"
#include "support/archive_fixtures.h"
#include "support/xmi_writer.h"

// Eight channels, each a four-note chord every half second held for a
// second: 64 notes sound at once.
inline std::vector<std::uint8_t> busySong(double seconds) {
    tavrin::testing::XmiEventWriter song;
    const int programs[] = {0, 19, 40, 48, 56, 68, 73, 88};
    for (int channel = 0; channel < 8; ++channel) song.program(channel, programs[channel]);
    const int chord[] = {0, 4, 7, 12};
    for (int step = 0; step * 0.5 < seconds; ++step) {
        for (int channel = 0; channel < 8; ++channel) {
            for (int note : chord) song.noteOn(channel, 40 + channel * 4 + note + step % 5, 90, 120);
        }
        song.delay(60);
    }
    song.delay(120).endOfTrack();
    return tavrin::testing::xmiEntry(song.bytes());
}

// The SoundFont the program embeds, held in memory as the resource is.
inline tavrin::EmbeddedResource embeddedFromFile() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(TAVRIN_DEFAULT_SOUNDFONT_FILE, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    using Status = tavrin::EmbeddedResource::Status;
    tavrin::EmbeddedResource resource;
    resource.status = bytes.empty() ? Status::missing : Status::found;
    resource.data = bytes;
    return resource;
}

// The default settings, the SoundFont from its file, and a data root in the
// temporary folder `folder` whose XMI archive holds the busy song; gives that
// root, or nothing (after saying why) when the SoundFont file is missing.
inline std::optional<std::filesystem::path> prepareBusySongRoot(const char* folder, double seconds) {
    tavrin::appConfig = nlohmann::json::parse(tavrin::defaultConfigText);
    tavrin::embeddedSoundFontReader = &embeddedFromFile;
    if (embeddedFromFile().status != tavrin::EmbeddedResource::Status::found) {
        std::printf("the default SoundFont %s is missing\n", TAVRIN_DEFAULT_SOUNDFONT_FILE);
        return std::nullopt;
    }
    const auto root = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(root);
    tavrin::testing::writeHvbPair(root, "XMI", tavrin::testing::buildHvb({{"busy.xmi", busySong(seconds)}}));
    tavrin::setAssetRoot(root);
    return root;
}
