#pragma once
// The Direct3D 11 back end's decisions, split from its device calls: which
// adapter to take, where the picture lands in the back buffer and the blit
// constants that say so, the compute group counts, the frame texture's format
// and the size of the raw input buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/dungeon_path.h"

namespace tavrin {

// What DXGI says about one adapter, in enumeration order.
struct D3d11AdapterRecord {
    std::string description;             // UTF-8
    std::uint64_t dedicatedVideoMemory = 0;
    std::uint32_t vendorId = 0;
    bool described = true;               // its description could be read
    bool software = false;               // DXGI_ADAPTER_FLAG_SOFTWARE
};

inline constexpr std::uint32_t nvidiaVendorId = 0x10DE;

// Dedicated memory in bytes, plus 2^61 when there is any, plus 2^62 for the
// vendor 0x10DE.
std::uint64_t d3d11AdapterScore(const D3d11AdapterRecord& adapter);

// The index of the adapter to create the device on: the highest score among
// described hardware adapters, the first of equal scores; none when no adapter
// qualifies (the device then takes the default hardware adapter).
std::optional<std::size_t> chooseD3d11Adapter(std::span<const D3d11AdapterRecord> adapters);

// The device's adapter as the dungeon view's choice of path sees it: software
// when DXGI flags it so (WARP, the basic render driver). An adapter that could
// not be described counts as hardware.
DungeonDevice d3d11DungeonDevice(const D3d11AdapterRecord& adapter);

// Where the frame texture is drawn in the back buffer, in client pixels.
struct D3d11BlitRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool clearFirst = false;  // part of the back buffer stays uncovered: clear it to black
    bool operator==(const D3d11BlitRect&) const = default;
};

// A present draws nothing into a client area without pixels (a minimised
// window, or a size message of 0 while the window is built or torn down).
bool d3d11ClientDrawable(std::int32_t clientWidth, std::int32_t clientHeight);

// The raycast view covers the whole client area. The 640 x 320 picture is
// scaled by the same factor both ways to the largest size that fits, centred,
// with black bars top and bottom in a window narrower than 2:1 and at the
// sides in a wider one (never cropped).
D3d11BlitRect d3d11BlitRect(std::int32_t clientWidth, std::int32_t clientHeight, bool raycastActive);

// The blit program's 32-byte constant block.
struct D3d11BlitConstants {
    std::array<float, 4> destRect{};  // x, y, width, height as fractions of the viewport
    std::array<float, 2> srcSize{};
    std::array<float, 2> viewportSize{};
    bool operator==(const D3d11BlitConstants&) const = default;
};
static_assert(sizeof(D3d11BlitConstants) == 32);

D3d11BlitConstants d3d11BlitConstants(const D3d11BlitRect& rect, float sourceWidth, float sourceHeight,
                                      std::int32_t clientWidth, std::int32_t clientHeight);

// The constants last written to the device; rewritten only when the new block
// differs in any value (the client size included, so a height-only change
// that leaves the rectangle in place still moves the quad). Empty after the
// back buffers or the frame texture were made anew.
struct D3d11BlitCache {
    std::optional<D3d11BlitConstants> written;
    bool needsWrite(const D3d11BlitConstants& constants) const { return written != constants; }
};

// Compute groups of 8 x 8 threads covering a size.
std::uint32_t d3d11GroupCount(std::uint32_t size);

// The conversion program's 16-byte constant block.
struct D3d11ConvertConstants {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t padding1 = 0;
    std::uint32_t padding2 = 0;
};
static_assert(sizeof(D3d11ConvertConstants) == 16);

// The frame texture's format. B8G8R8A8 matches the swap chain, but a compute
// program may write it only where the device can make typed unordered-access
// views of it (optional at feature level 11_0); elsewhere R8G8B8A8 is used and
// the processor's BGRA pixels are swapped to RGBA on upload.
enum class D3d11FrameFormat { Bgra8, Rgba8 };
D3d11FrameFormat chooseD3d11FrameFormat(bool bgraTypedUnorderedAccess);

// Swaps the first and third byte of every 4-byte pixel.
void swapRedAndBlue(std::span<std::uint8_t> pixels);

// Bytes of the raw RGB24 input buffer for a frame: w x h x 3 rounded up to a
// whole number of 4-byte words (raw views count 32-bit elements, and an odd
// client width gives a byte count that is not one); 0 for an empty frame or
// one too large for a 32-bit buffer size.
std::uint32_t d3d11InputRgbBytes(std::uint32_t width, std::uint32_t height);

}  // namespace tavrin
