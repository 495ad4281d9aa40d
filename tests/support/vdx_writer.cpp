#include "support/vdx_writer.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "support/lzss_writer.h"
#include "video/vdx_delta.h"

namespace tavrin::testing {

namespace {

void putU16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::array<std::uint8_t, 16> tileColours(const Picture& picture, int tx, int ty) {
    std::array<std::uint8_t, 16> colours{};
    for (int k = 0; k < 16; ++k) colours[k] = picture.at(4 * tx + k % 4, 4 * ty + k / 4);
    return colours;
}

std::uint16_t patternOf(const std::array<std::uint8_t, 16>& colours, std::uint8_t set) {
    std::uint16_t pattern = 0;
    for (int k = 0; k < 16; ++k) {
        if (colours[k] == set) pattern |= static_cast<std::uint16_t>(0x8000u >> k);
    }
    return pattern;
}

}  // namespace

Bytes pictureToRgb(const Picture& picture, const Palette& palette) {
    Bytes rgb;
    rgb.reserve(picture.indices.size() * 3);
    for (std::uint8_t index : picture.indices) {
        rgb.push_back(palette[3 * index]);
        rgb.push_back(palette[3 * index + 1]);
        rgb.push_back(palette[3 * index + 2]);
    }
    return rgb;
}

Bytes bitmapPayloadRaw(std::uint16_t tilesX, std::uint16_t tilesY, std::uint16_t depth, const Bytes& paletteBytes,
                       const Bytes& blocks) {
    Bytes out;
    putU16(out, tilesX);
    putU16(out, tilesY);
    putU16(out, depth);
    out.insert(out.end(), paletteBytes.begin(), paletteBytes.end());
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

Bytes bitmapPayload(const Picture& picture, const Palette& palette, int depth) {
    const int tilesX = picture.width / 4;
    const int tilesY = picture.height / 4;
    Bytes paletteBytes(palette.begin(), palette.begin() + 3 * (1 << depth));
    Bytes blocks;
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            const auto colours = tileColours(picture, tx, ty);
            const std::set<std::uint8_t> distinct(colours.begin(), colours.end());
            if (distinct.size() > 2) throw std::invalid_argument("bitmap tile with more than two colours");
            const std::uint8_t a = colours[0];
            const std::uint8_t b = distinct.size() == 2 ? *std::find_if(colours.begin(), colours.end(),
                                                                          [&](std::uint8_t c) { return c != a; })
                                                        : a;
            blocks.push_back(a);
            blocks.push_back(b);
            putU16(blocks, patternOf(colours, a));
        }
    }
    return bitmapPayloadRaw(static_cast<std::uint16_t>(tilesX), static_cast<std::uint16_t>(tilesY),
                            static_cast<std::uint16_t>(depth), paletteBytes, blocks);
}

DeltaWriter& DeltaWriter::palette(const std::map<int, Rgb>& entries, int padding) {
    update_.clear();
    std::array<std::uint16_t, 16> words{};
    Bytes triples;
    for (const auto& [entry, rgb] : entries) {  // std::map: ascending entry order
        words[entry / 16] |= static_cast<std::uint16_t>(0x8000u >> (entry % 16));
        triples.insert(triples.end(), rgb.begin(), rgb.end());
    }
    for (std::uint16_t word : words) putU16(update_, word);
    update_.insert(update_.end(), triples.begin(), triples.end());
    update_.insert(update_.end(), static_cast<std::size_t>(padding), 0xEE);
    return *this;
}

DeltaWriter& DeltaWriter::pattern(std::uint8_t byte, std::uint8_t c1, std::uint8_t c2) {
    return raw({byte, c1, c2});
}

DeltaWriter& DeltaWriter::pixels(const std::array<std::uint8_t, 16>& colours) {
    instructions_.push_back(0x60);
    instructions_.insert(instructions_.end(), colours.begin(), colours.end());
    return *this;
}

DeltaWriter& DeltaWriter::nextRow() { return raw({0x61}); }

DeltaWriter& DeltaWriter::skip(int tiles) { return raw({static_cast<std::uint8_t>(0x62 + tiles)}); }

DeltaWriter& DeltaWriter::fill(int tiles, std::uint8_t colour) {
    return raw({static_cast<std::uint8_t>(0x6B + tiles), colour});
}

DeltaWriter& DeltaWriter::solids(const std::vector<std::uint8_t>& colours) {
    instructions_.push_back(static_cast<std::uint8_t>(0x75 + colours.size()));
    instructions_.insert(instructions_.end(), colours.begin(), colours.end());
    return *this;
}

DeltaWriter& DeltaWriter::pattern16(std::uint16_t pattern, std::uint8_t c1, std::uint8_t c2) {
    if (!(pattern & 0x80)) throw std::invalid_argument("pattern16 needs bit 7 set");
    return raw({static_cast<std::uint8_t>(pattern), static_cast<std::uint8_t>(pattern >> 8), c1, c2});
}

DeltaWriter& DeltaWriter::raw(const Bytes& bytes) {
    instructions_.insert(instructions_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes DeltaWriter::payload() const {
    Bytes out;
    out.reserve(2 + update_.size() + instructions_.size());
    putU16(out, static_cast<unsigned>(update_.size()));
    out.insert(out.end(), update_.begin(), update_.end());
    out.insert(out.end(), instructions_.begin(), instructions_.end());
    return out;
}

Bytes encodeDelta(const Picture& from, const Picture& to, const std::map<int, Rgb>& paletteUpdate, DeltaUse* use) {
    if (from.width != to.width || from.height != to.height) throw std::invalid_argument("delta size mismatch");
    DeltaUse counts;
    DeltaWriter writer;
    if (!paletteUpdate.empty()) writer.palette(paletteUpdate);
    const int tilesX = to.width / 4;
    const int tilesY = to.height / 4;
    for (int ty = 0; ty < tilesY; ++ty) {
        if (ty > 0) {
            writer.nextRow();
            ++counts.rows;
        }
        int pendingSkip = 0;
        int tx = 0;
        auto flushSkip = [&] {
            while (pendingSkip > 0) {
                const int n = std::min(pendingSkip, 9);
                writer.skip(n);
                ++counts.skips;
                pendingSkip -= n;
            }
        };
        auto solidColour = [&](int x) -> int {
            const auto colours = tileColours(to, x, ty);
            const bool solid = std::all_of(colours.begin(), colours.end(), [&](auto c) { return c == colours[0]; });
            return solid && colours != tileColours(from, x, ty) ? colours[0] : -1;
        };
        while (tx < tilesX) {
            const auto now = tileColours(to, tx, ty);
            if (now == tileColours(from, tx, ty)) {
                ++pendingSkip;
                ++tx;
                continue;
            }
            flushSkip();
            const int solid = solidColour(tx);
            if (solid >= 0) {
                // A run of changed solid tiles: one colour -> fill, several -> solids.
                int sameRun = 1;
                while (sameRun < 10 && tx + sameRun < tilesX && solidColour(tx + sameRun) == solid) ++sameRun;
                if (sameRun > 1 || tx + 1 >= tilesX || solidColour(tx + 1) < 0) {
                    writer.fill(sameRun, static_cast<std::uint8_t>(solid));
                    ++counts.fills;
                    tx += sameRun;
                    continue;
                }
                std::vector<std::uint8_t> run;
                while (run.size() < 10 && tx < tilesX && solidColour(tx) >= 0) {
                    run.push_back(static_cast<std::uint8_t>(solidColour(tx)));
                    ++tx;
                }
                writer.solids(run);
                ++counts.solids;
                continue;
            }
            const std::set<std::uint8_t> distinct(now.begin(), now.end());
            if (distinct.size() == 2) {
                const std::uint8_t c1 = *distinct.begin();
                const std::uint8_t c2 = *distinct.rbegin();
                bool done = false;
                for (const auto& [set, clear] : {std::pair{c1, c2}, std::pair{c2, c1}}) {
                    const std::uint16_t pattern = patternOf(now, set);
                    for (int byte = 0; byte < 0x60 && !done; ++byte) {
                        if (vdxTilePatterns[byte] == pattern) {
                            writer.pattern(static_cast<std::uint8_t>(byte), set, clear);
                            ++counts.table;
                            done = true;
                        }
                    }
                    if (done) break;
                }
                if (!done) {
                    std::uint16_t pattern = patternOf(now, c1);
                    std::uint8_t set = c1, clear = c2;
                    if (!(pattern & 0x80)) {
                        pattern = static_cast<std::uint16_t>(~pattern);
                        std::swap(set, clear);
                    }
                    writer.pattern16(pattern, set, clear);
                    ++counts.pattern16;
                }
            } else {
                writer.pixels(now);
                ++counts.pixels;
            }
            ++tx;
        }
    }
    if (use) *use = counts;
    return writer.payload();
}

Palette randomPalette(std::mt19937& random) {
    Palette palette{};
    for (auto& byte : palette) byte = static_cast<std::uint8_t>(random());
    return palette;
}

Palette rampPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = static_cast<std::uint8_t>(i ^ 0x55);
        palette[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    return palette;
}

Picture randomTwoColourPicture(int width, int height, std::mt19937& random) {
    Picture picture{width, height, Bytes(static_cast<std::size_t>(width) * height)};
    for (int ty = 0; ty < height / 4; ++ty) {
        for (int tx = 0; tx < width / 4; ++tx) {
            const auto a = static_cast<std::uint8_t>(random());
            const auto b = static_cast<std::uint8_t>(random());
            const auto mask = static_cast<std::uint16_t>(random());
            for (int k = 0; k < 16; ++k) picture.at(4 * tx + k % 4, 4 * ty + k / 4) = (mask & (0x8000u >> k)) ? a : b;
        }
    }
    return picture;
}

Picture mutatePicture(const Picture& from, double share, std::mt19937& random) {
    Picture to = from;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int ty = 0; ty < from.height / 4; ++ty) {
        for (int tx = 0; tx < from.width / 4; ++tx) {
            if (chance(random) >= share) continue;
            std::array<std::uint8_t, 16> colours{};
            const auto a = static_cast<std::uint8_t>(random());
            const auto b = static_cast<std::uint8_t>(random());
            switch (random() % 5) {
                case 0: colours.fill(a); break;  // solid
                case 1: {                        // a built-in pattern
                    const std::uint16_t pattern = vdxTilePatterns[random() % 0x60];
                    for (int k = 0; k < 16; ++k) colours[k] = (pattern & (0x8000u >> k)) ? a : b;
                    break;
                }
                case 2: {  // a free two-colour pattern
                    const auto pattern = static_cast<std::uint16_t>(random());
                    for (int k = 0; k < 16; ++k) colours[k] = (pattern & (0x8000u >> k)) ? a : b;
                    break;
                }
                case 3:  // many colours
                    for (auto& c : colours) c = static_cast<std::uint8_t>(random());
                    break;
                default:  // a run of solid tiles of one colour to the right
                    colours.fill(a);
                    for (int run = 1; run < 4 && tx + run < from.width / 4; ++run) {
                        for (int k = 0; k < 16; ++k) to.at(4 * (tx + run) + k % 4, 4 * ty + k / 4) = a;
                    }
                    break;
            }
            for (int k = 0; k < 16; ++k) to.at(4 * tx + k % 4, 4 * ty + k / 4) = colours[k];
        }
    }
    return to;
}

ChunkSpec bitmapChunk(const Picture& picture, const Palette& palette, bool coded) {
    return ChunkSpec{0x20, bitmapPayload(picture, palette), coded};
}
ChunkSpec deltaChunk(Bytes payload, bool coded) { return ChunkSpec{0x25, std::move(payload), coded}; }
ChunkSpec repeatChunk() { return ChunkSpec{0x00, {}, false}; }
ChunkSpec audioChunk(Bytes samples, bool coded) { return ChunkSpec{0x80, std::move(samples), coded}; }

Bytes rawChunk(std::uint8_t type, std::uint8_t coding, std::uint32_t dataSize, std::uint8_t lengthMask,
               std::uint8_t lengthBits, const Bytes& payload) {
    Bytes out{type, coding};
    putU32(out, dataSize);
    out.push_back(lengthMask);
    out.push_back(lengthBits);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes encodeChunk(const ChunkSpec& chunk) {
    const Bytes stored = chunk.coded ? compressLzss(chunk.payload, chunk.lengthMask, chunk.lengthBits) : chunk.payload;
    return rawChunk(chunk.type, chunk.coded ? 0x77 : 0x00, static_cast<std::uint32_t>(stored.size()),
                    chunk.coded ? chunk.lengthMask : 0, chunk.coded ? chunk.lengthBits : 0, stored);
}

Bytes vdxHeader(std::uint16_t identifier, std::uint16_t fps, std::array<std::uint8_t, 4> extra) {
    Bytes out;
    putU16(out, identifier);
    for (std::uint8_t byte : extra) out.push_back(byte);
    putU16(out, fps);
    return out;
}

Bytes buildVdx(const std::vector<ChunkSpec>& chunks, std::uint16_t fps, std::uint16_t identifier) {
    Bytes out = vdxHeader(identifier, fps);
    for (const ChunkSpec& chunk : chunks) {
        const Bytes encoded = encodeChunk(chunk);
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    return out;
}

}  // namespace tavrin::testing
