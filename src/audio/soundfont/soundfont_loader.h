#pragma once
// Reads a SoundFont 2 file (RIFF form "sfbk": INFO, sdta with smpl and an
// optional sm24, pdta with its nine lists) into SoundFontData. Every chunk
// size, record count, index, terminal record, sample bound and loop bound is
// checked: the user picks the file, so a damaged one gives an error text that
// names what is wrong, never a crash. Compressed (SF3) banks and ROM samples
// are refused; a file may have at most 2 GiB.

#include <memory>
#include <span>

#include "audio/soundfont/soundfont_data.h"
#include "core/result.h"

namespace tavrin::sf2 {

Result<std::shared_ptr<const SoundFontData>> loadSoundFontData(std::span<const std::uint8_t> file);

}  // namespace tavrin::sf2
