#pragma once
// The music settings a player works with. The main thread reads them from
// the configuration; every request carries its own copy, so a player never
// reads what the main thread may be writing.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

struct MusicSettings {
    std::string midiMode;                 // "wavetable", "general", "opl3", "opl2", "opl", "dual_opl2" or other
    std::int64_t midiBank = 0;            // OPL instrument bank
    std::string soundFont = "default.sf2";  // the wavetable back end's SoundFont
};

// The four modes that play through OPL synthesis by name (exact case).
inline bool isOplMode(std::string_view mode) {
    return mode == "opl3" || mode == "opl2" || mode == "opl" || mode == "dual_opl2";
}

}  // namespace tavrin
