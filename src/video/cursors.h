#pragma once
// The game's animated mouse pointers, stored compressed in the cursor
// archive ROB.HVB: nine palette pictures (blobs) at fixed offsets, coloured
// by seven 32-colour palettes kept in the archive's last 672 bytes. This is
// the portable decoding; the Windows cursor objects live in win32/.
// The building blocks throw std::runtime_error with their message.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

struct CursorBlobRow {
    std::uint32_t offset;
    std::uint32_t palette;  // the palette the cursor export uses
};
extern const std::array<CursorBlobRow, 9> cursorBlobTable;

struct CursorKindRow {
    std::uint8_t blob;
    std::uint8_t palette;
};
// Indexed by cursor kind; kind 5 is the default pointer.
extern const std::array<CursorKindRow, 11> cursorKindTable;

inline constexpr int cursorKindCount = 11;
inline constexpr int defaultCursorKind = 5;
inline constexpr std::size_t cursorPaletteBytes = 96;
inline constexpr std::size_t cursorPaletteBlockBytes = 7 * cursorPaletteBytes;  // 672

struct CursorImage {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t frameCount = 0;
    std::vector<std::uint8_t> pixels;  // palette indices, frame after frame, rows top first
};

// The cursor archive's own LZSS variant (not the VDX one).
std::vector<std::uint8_t> decompressCursorBlob(std::span<const std::uint8_t> input);

// The bytes from the blob's offset to the end of the archive.
std::span<const std::uint8_t> cursorBlobSpan(std::span<const std::uint8_t> archive, std::size_t blob);

CursorImage decodeCursorBlob(std::span<const std::uint8_t> blob);

// Palette number 0..6 at the archive's end; empty when the archive is too
// small to hold it.
std::span<const std::uint8_t> cursorPalette(std::span<const std::uint8_t> archive, std::size_t palette);

// width x height x 4 bytes R, G, B, A; index 0 is transparent.
std::vector<std::uint8_t> cursorFrameToRgba(const CursorImage& image, std::size_t frame,
                                            std::span<const std::uint8_t> palette);

std::vector<std::uint8_t> scaleRgbaNearest(std::span<const std::uint8_t> rgba, int width, int height, int newWidth,
                                           int newHeight);

// One side of a cursor at a presentation scale: the single-precision
// product truncated, at least 1.
int scaledCursorSide(int side, float scale);

// One cursor kind decoded and coloured: its image and one RGBA picture per
// frame at the size stored in the archive.
struct DecodedCursor {
    CursorImage image;
    std::vector<std::vector<std::uint8_t>> rgbaFrames;
};

// The cursor kind the window shows (0..10), chosen from the hotspot under
// the pointer; main thread only.
extern int currentCursorKind;

// Cursors animate at about 15 frames a second whoever calls the step.
inline constexpr std::uint64_t cursorFrameMilliseconds = 66;

// One animation step at time `now` (milliseconds): when at least 66 ms have
// passed since `lastTick`, moves a multi-frame cursor to its next frame and
// sets `lastTick` to now (a one-frame cursor keeps its frame but the clock
// still moves). Returns whether the step was due.
bool stepCursorAnimation(std::uint8_t& currentFrame, std::uint8_t frameCount, std::uint64_t& lastTick,
                         std::uint64_t now);

// Decodes kinds in table order into `out` (resized to 11); a failure throws
// and leaves the kinds decoded before it in `out`.
void decodeCursorKinds(std::span<const std::uint8_t> archive, std::vector<DecodedCursor>& out);

}  // namespace tavrin
