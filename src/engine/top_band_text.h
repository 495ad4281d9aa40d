#pragma once
// The script's short texts in the top band of the 640x480 screen, drawn with
// the game's bitmap font "DAVEDI.FNT" and centred, followed by a refresh of
// the RGB screen that keeps the video band's true-colour background. Main
// thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/engine_state.h"

namespace tavrin {

inline constexpr std::string_view topBandFontFileName = "DAVEDI.FNT";
// A font file shorter than this holds no usable glyph table.
inline constexpr std::size_t topBandFontMinimumBytes = 202;

// The file offset of the glyph record of character `code`, when its record's
// two header bytes lie inside the font.
std::optional<std::size_t> glyphRecordOffset(std::span<const std::uint8_t> font, std::uint8_t code);

// The width `text` takes: every glyph's width plus one.
std::size_t topBandTextWidth(std::span<const std::uint8_t> font, std::string_view text);

// Draws `text` centred into rows 0-79 of the 307,200-byte index screen (the
// rows cleared first).
void drawTopBandText(std::span<const std::uint8_t> font, std::string_view text, std::span<std::uint8_t> screen);

// The PRINTSTRING command. The font is read on the first text and kept in the
// state (empty when the file cannot be read).
void printString(EngineState& state, std::string_view text);

}  // namespace tavrin
