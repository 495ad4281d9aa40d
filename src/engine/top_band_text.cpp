#include "engine/top_band_text.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/asset_root.h"
#include "engine/engine_state.h"
#include "engine/screen_planes.h"

namespace tavrin {
namespace {

constexpr std::size_t textTopRow = 16;
constexpr std::size_t textBottomRow = 80;  // first row below the text area
constexpr std::size_t glyphTableOffset = 128;
constexpr std::uint8_t glyphEnd = 0xFF;

std::vector<std::uint8_t> readFont() {
    const Result<std::filesystem::path> path = resolveAssetPath(std::string(topBandFontFileName));
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return bytes;
}

// Rebuilds the RGB screen from the index screen, keeping the band's exact
// true-colour background.
void refreshScreenRgb(EngineState& state) {
    convertScreenToRgb(state.screenIndices, state.palette, state.screenRgb);
    if (state.backgroundRgb.size() == bandIndexBytes * 3) {
        std::copy(state.backgroundRgb.begin(), state.backgroundRgb.end(), state.screenRgb.begin() + bandRgbOffset);
    }
    state.screenValid = true;
    state.redraw = true;
}

}  // namespace

std::optional<std::size_t> glyphRecordOffset(std::span<const std::uint8_t> font, std::uint8_t code) {
    // Codes past the file's end have no glyph number at all.
    if (code >= font.size()) return std::nullopt;
    const std::size_t entry = glyphTableOffset + 2 * std::size_t{font[code]};
    if (entry + 1 >= font.size()) return std::nullopt;
    const std::size_t record = std::size_t{font[entry]} | std::size_t{font[entry + 1]} << 8;
    // Width and first row must both be inside.
    if (record + 2 > font.size()) return std::nullopt;
    return record;
}

std::size_t topBandTextWidth(std::span<const std::uint8_t> font, std::string_view text) {
    std::size_t total = 0;
    for (const char c : text) {
        if (const std::optional<std::size_t> record = glyphRecordOffset(font, static_cast<std::uint8_t>(c))) {
            total += std::size_t{font[*record]} + 1;
        }
    }
    return total;
}

void drawTopBandText(std::span<const std::uint8_t> font, std::string_view text, std::span<std::uint8_t> screen) {
    if (screen.size() < screenIndexBytes) return;
    std::fill_n(screen.begin(), bandIndexOffset, std::uint8_t{0});
    const std::size_t total = topBandTextWidth(font, text);
    std::size_t x = total >= screenWidth ? 0 : (screenWidth - total) / 2;
    for (const char c : text) {
        const std::optional<std::size_t> record = glyphRecordOffset(font, static_cast<std::uint8_t>(c));
        if (!record) continue;
        const std::size_t width = font[*record];
        std::size_t row = font[*record + 1];
        std::size_t p = *record + 2;
        while (p < font.size() && font[p] != glyphEnd) {
            if (p + width > font.size() || row + textTopRow >= textBottomRow) break;
            std::uint8_t* line = screen.data() + (textTopRow + row) * screenWidth;
            for (std::size_t j = 0; j < width && x + j < screenWidth; ++j) line[x + j] = font[p + j];
            p += width;
            row += 1;
        }
        x += width + 1;
    }
}

void printString(EngineState& state, std::string_view text) {
    if (state.screenIndices.size() != screenIndexBytes) {
        state.screenIndices.assign(screenIndexBytes, 0);
        if (state.backgroundIndices.size() == bandIndexBytes) {
            std::copy(state.backgroundIndices.begin(), state.backgroundIndices.end(),
                      state.screenIndices.begin() + bandIndexOffset);
        }
        refreshScreenRgb(state);
    }
    std::optional<std::vector<std::uint8_t>>& font = state.screen.topBandFont;
    if (!font) font = readFont();
    if (font->size() < topBandFontMinimumBytes) return;
    drawTopBandText(*font, text, state.screenIndices);
    refreshScreenRgb(state);
}

}  // namespace tavrin
