// -x: a song of the data folder's XMI.RL/XMI.HVB as a MIDI file, or played.

#include <algorithm>

#include <memory>

#include "audio/music_state.h"
#include "audio/oneshot_players.h"
#include "audio/xmi_to_midi.h"
#include "core/ascii.h"
#include "core/asset_root.h"
#include "core/rl_index.h"
#include "tools/assets/cli_tools.h"

namespace tavrin {
namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

}  // namespace

int runXmiTool(const std::string& song, const std::string& action) {
    const Result<std::filesystem::path> path = resolveAssetPath("XMI.RL");
    if (!path.ok()) {
        printErrorLine(path.error());
        return 1;
    }
    const Result<std::vector<RlEntry>> index = readRlIndex(path.value(), true);
    if (!index.ok()) {
        printErrorLine(index.error());
        return 1;
    }
    const RlEntry* found = nullptr;
    for (const RlEntry& entry : index.value()) {
        if (equalsIgnoringAsciiCase(entry.name.substr(0, entry.name.find('.')), song)) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) {
        printErrorLine("ERROR: XMI file not found.");
        return 1;
    }
    const std::string songName = found->name.substr(0, found->name.find('.'));
    std::vector<std::uint8_t> midi = convertXmiToMidi(*found);
    if (action == "play") {
        // The configured back end, as the game would play it; the song is not
        // a background song, so no resume position is read or kept.
        readMusicSettings();
        playMidiSync(std::make_shared<const std::vector<std::uint8_t>>(std::move(midi)), true);
        return 0;
    }
    writeMidiFile(midi, songName);
    return 0;
}

}  // namespace tavrin
