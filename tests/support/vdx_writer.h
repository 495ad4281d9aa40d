#pragma once
// A VDX writer for fixtures: pictures as palette-index planes, bitmap and
// delta payloads encoded from them (every delta instruction type is used where
// it fits), chunks optionally LZSS-coded, and raw chunks for malformed files.

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <vector>

namespace tavrin::testing {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;
using Palette = std::array<std::uint8_t, 768>;

struct Picture {
    int width = 0;   // a multiple of 4
    int height = 0;  // a multiple of 4
    Bytes indices;   // width * height palette indices, rows top-down

    std::uint8_t at(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t& at(int x, int y) { return indices[static_cast<std::size_t>(y) * width + x]; }
};

// RGB24 of a picture through a palette, computed independently of the decoder.
Bytes pictureToRgb(const Picture& picture, const Palette& palette);

// A bitmap payload: tile counts, 2^depth palette entries from `palette`, one
// block per tile. Every tile of the picture must use at most two colours.
Bytes bitmapPayload(const Picture& picture, const Palette& palette, int depth = 8);

// A bitmap payload with raw fields (for malformed cases).
Bytes bitmapPayloadRaw(std::uint16_t tilesX, std::uint16_t tilesY, std::uint16_t depth, const Bytes& paletteBytes,
                       const Bytes& blocks);

// Builds delta payloads instruction by instruction.
class DeltaWriter {
public:
    // Entries replaced by the palette update, with `padding` unused bytes after
    // the triples. Without a call the payload has no update.
    DeltaWriter& palette(const std::map<int, Rgb>& entries, int padding = 0);
    DeltaWriter& pattern(std::uint8_t byte, std::uint8_t c1, std::uint8_t c2);  // 0x00-0x5F
    DeltaWriter& pixels(const std::array<std::uint8_t, 16>& colours);             // 0x60
    DeltaWriter& nextRow();                                                       // 0x61
    DeltaWriter& skip(int tiles);                                                 // 0x62-0x6B, 0..9
    DeltaWriter& fill(int tiles, std::uint8_t colour);                            // 0x6C-0x75, 1..10
    DeltaWriter& solids(const std::vector<std::uint8_t>& colours);                // 0x76-0x7F, 1..10
    DeltaWriter& pattern16(std::uint16_t pattern, std::uint8_t c1, std::uint8_t c2);  // 0x80-0xFF
    DeltaWriter& raw(const Bytes& bytes);
    Bytes payload() const;

private:
    Bytes update_;
    Bytes instructions_;
};

// Which delta instructions an encoded delta used, by kind.
struct DeltaUse {
    int table = 0, pixels = 0, rows = 0, skips = 0, fills = 0, solids = 0, pattern16 = 0;
};

// A delta payload that turns `from` into `to` (same size), optionally with a
// palette update. Unchanged tiles are skipped; changed tiles use a fill run,
// a solid run, a built-in pattern, a free pattern or sixteen pixels.
Bytes encodeDelta(const Picture& from, const Picture& to, const std::map<int, Rgb>& paletteUpdate = {},
                  DeltaUse* use = nullptr);

// Test pictures.
Picture randomTwoColourPicture(int width, int height, std::mt19937& random);
// Changes about `share` of the tiles of `from` with tiles of every kind.
Picture mutatePicture(const Picture& from, double share, std::mt19937& random);
Palette randomPalette(std::mt19937& random);

// A palette where every entry differs in each channel: red i, green i ^ 0x55,
// blue 255 - i.
Palette rampPalette();

struct ChunkSpec {
    std::uint8_t type = 0;
    Bytes payload;          // before coding
    bool coded = false;     // LZSS-coded with lengthMask / lengthBits
    std::uint8_t lengthMask = 0x0F;
    std::uint8_t lengthBits = 4;
};

ChunkSpec bitmapChunk(const Picture& picture, const Palette& palette, bool coded = false);
ChunkSpec deltaChunk(Bytes payload, bool coded = false);
ChunkSpec repeatChunk();
ChunkSpec audioChunk(Bytes samples, bool coded = false);

// The chunk's 8-byte header and its (coded) payload.
Bytes encodeChunk(const ChunkSpec& chunk);
// A chunk header with any fields, followed by `payload` as given.
Bytes rawChunk(std::uint8_t type, std::uint8_t coding, std::uint32_t dataSize, std::uint8_t lengthMask,
               std::uint8_t lengthBits, const Bytes& payload);
Bytes vdxHeader(std::uint16_t identifier = 0x9267, std::uint16_t fps = 15,
                std::array<std::uint8_t, 4> extra = {0x01, 0x02, 0x03, 0x04});
Bytes buildVdx(const std::vector<ChunkSpec>& chunks, std::uint16_t fps = 15, std::uint16_t identifier = 0x9267);

}  // namespace tavrin::testing
