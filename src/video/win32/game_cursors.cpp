#include "video/win32/game_cursors.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/asset_root.h"
#include "core/utf8_path.h"
#include "core/win32/unique_win_handle.h"

namespace tavrin {

std::array<GameCursor, cursorKindCount> gameCursors;
bool cursorsReady = false;
std::uint64_t lastCursorTick = 0;
namespace {

UniqueIcon blankCursor;

void printLine(const std::string& text) {
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

UniqueIcon buildScaled(const GameCursor& cursor, std::size_t frame, float scale) {
    const int width = cursor.image.width;
    const int height = cursor.image.height;
    const std::vector<std::uint8_t>& rgba = cursor.rgbaFrames[frame];
    if (scale == 1.0f) return createCursorHandle(rgba, width, height);
    const int scaledWidth = scaledCursorSide(width, scale);
    const int scaledHeight = scaledCursorSide(height, scale);
    const std::vector<std::uint8_t> scaled = scaleRgbaNearest(rgba, width, height, scaledWidth, scaledHeight);
    return createCursorHandle(scaled, scaledWidth, scaledHeight);
}

}  // namespace

UniqueIcon createCursorHandle(std::span<const std::uint8_t> rgba, int width, int height) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return {};
    struct ScreenDc {
        HDC dc = GetDC(nullptr);
        ~ScreenDc() {
            if (dc != nullptr) ReleaseDC(nullptr, dc);
        }
    } screen;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;  // rows top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const UniqueBitmap colour(
        CreateDIBSection(screen.dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr) return {};
    auto* pixels = static_cast<std::uint8_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i * 4 + 0] = rgba[i * 4 + 2];
        pixels[i * 4 + 1] = rgba[i * 4 + 1];
        pixels[i * 4 + 2] = rgba[i * 4 + 0];
        pixels[i * 4 + 3] = rgba[i * 4 + 3];
    }

    // The mask: a set bit where the pointer is see-through (alpha below 128).
    const std::size_t stride = static_cast<std::size_t>((width + 15) / 16) * 2;
    std::vector<std::uint8_t> maskBits(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] < 128) {
                maskBits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    // The cursor keeps copies of both bitmaps: these go when it is made.
    const UniqueBitmap mask(CreateBitmap(width, height, 1, 1, maskBits.data()));

    ICONINFO info{};
    info.fIcon = FALSE;
    info.xHotspot = static_cast<DWORD>(width / 2);
    info.yHotspot = static_cast<DWORD>(height / 2);
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    return mask ? UniqueIcon(CreateIconIndirect(&info)) : UniqueIcon();
}

HCURSOR blankCursorHandle() {
    if (!blankCursor) {
        const std::uint8_t clear[4] = {0, 0, 0, 0};
        blankCursor = createCursorHandle(clear, 1, 1);
    }
    return blankCursor.get();
}

bool initCursors(const std::string& path, float scale) {
    if (cursorsReady) return true;
    // The archive lives with the other data files, which need not be the
    // working directory (the data root may be its ZKW subfolder).
    const Result<std::filesystem::path> resolved = resolveAssetPath(pathFromUtf8(path));
    std::ifstream in;
    if (resolved.ok()) in.open(resolved.value(), std::ios::binary | std::ios::ate);
    if (!in) {
        printLine("Failed to open " + path);
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size <= static_cast<std::streamoff>(cursorPaletteBlockBytes) - 1) {
        printLine("Cursor archive is truncated: " + path);
        return false;
    }
    std::vector<std::uint8_t> archive(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(archive.data()), static_cast<std::streamsize>(archive.size()))) {
        printLine("Cannot read cursor archive: " + path);
        return false;
    }

    try {
        std::vector<DecodedCursor> decoded;
        try {
            decodeCursorKinds(archive, decoded);
        } catch (...) {
            // Kinds decoded before the failure stay, without Windows cursors.
            for (std::size_t kind = 0; kind < decoded.size(); ++kind) {
                gameCursors[kind].image = std::move(decoded[kind].image);
            }
            throw;
        }
        for (std::size_t kind = 0; kind < gameCursors.size(); ++kind) {
            GameCursor& cursor = gameCursors[kind];
            cursor.image = std::move(decoded[kind].image);
            cursor.rgbaFrames = std::move(decoded[kind].rgbaFrames);
            cursor.currentFrame = 0;
            cursor.handles.clear();
            for (std::size_t frame = 0; frame < cursor.rgbaFrames.size(); ++frame) {
                cursor.handles.push_back(buildScaled(cursor, frame, scale));
                if (!cursor.handles.back()) throw std::runtime_error("Failed to create Windows cursor");
            }
        }
    } catch (const std::exception& error) {
        destroyCursors();
        printLine(std::string("Cannot initialize cursors: ") + error.what());
        return false;
    }
    lastCursorTick = GetTickCount64();
    cursorsReady = true;
    return true;
}

void destroyCursors() {
    for (GameCursor& cursor : gameCursors) {
        cursor.handles.clear();
        cursor.rgbaFrames.clear();
    }
    blankCursor.reset();
    cursorsReady = false;
}

void rescaleCursors(float scale) {
    for (GameCursor& cursor : gameCursors) {
        cursor.handles.clear();
        for (std::size_t frame = 0; frame < cursor.rgbaFrames.size(); ++frame) {
            cursor.handles.push_back(buildScaled(cursor, frame, scale));
        }
    }
}

void advanceCursorAnimation() {
    if (!cursorsReady || currentCursorKind < 0 || currentCursorKind >= cursorKindCount) return;
    GameCursor& cursor = gameCursors[static_cast<std::size_t>(currentCursorKind)];
    stepCursorAnimation(cursor.currentFrame, cursor.image.frameCount, lastCursorTick, GetTickCount64());
}

HCURSOR currentCursorHandle(bool pointerHidden) {
    if (!cursorsReady) return LoadCursorW(nullptr, IDC_ARROW);
    if (pointerHidden) return blankCursorHandle();
    if (currentCursorKind >= 0 && currentCursorKind < cursorKindCount) {
        const GameCursor& cursor = gameCursors[static_cast<std::size_t>(currentCursorKind)];
        if (cursor.currentFrame < cursor.handles.size() && cursor.handles[cursor.currentFrame]) {
            return cursor.handles[cursor.currentFrame].get();
        }
    }
    return LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace tavrin
