#include "render/d3d11/d3d11_choices.h"

#include <algorithm>

#include "render/letterbox.h"
#include "render/presented_frame.h"

namespace tavrin {

std::uint64_t d3d11AdapterScore(const D3d11AdapterRecord& adapter) {
    std::uint64_t score = adapter.dedicatedVideoMemory;
    if (adapter.dedicatedVideoMemory != 0) score += std::uint64_t{1} << 61;
    if (adapter.vendorId == nvidiaVendorId) score += std::uint64_t{1} << 62;
    return score;
}

std::optional<std::size_t> chooseD3d11Adapter(std::span<const D3d11AdapterRecord> adapters) {
    std::optional<std::size_t> best;
    std::uint64_t bestScore = 0;
    for (std::size_t index = 0; index < adapters.size(); ++index) {
        const D3d11AdapterRecord& adapter = adapters[index];
        if (!adapter.described || adapter.software) continue;
        const std::uint64_t score = d3d11AdapterScore(adapter);
        if (!best || score > bestScore) {
            best = index;
            bestScore = score;
        }
    }
    return best;
}

DungeonDevice d3d11DungeonDevice(const D3d11AdapterRecord& adapter) {
    if (!adapter.described) return DungeonDevice{"an undescribed Direct3D 11 adapter", false};
    return DungeonDevice{adapter.description, adapter.software};
}

bool d3d11ClientDrawable(std::int32_t clientWidth, std::int32_t clientHeight) {
    return clientWidth > 0 && clientHeight > 0;
}

D3d11BlitRect d3d11BlitRect(std::int32_t clientWidth, std::int32_t clientHeight, bool raycastActive) {
    if (!d3d11ClientDrawable(clientWidth, clientHeight)) return {};
    const BlitTarget target =
        letterboxTarget(static_cast<std::uint32_t>(clientWidth), static_cast<std::uint32_t>(clientHeight),
                        presentedFrameWidth, presentedFrameHeight, raycastActive);
    return D3d11BlitRect{static_cast<float>(target.x0), static_cast<float>(target.y0),
                         static_cast<float>(target.x1 - target.x0), static_cast<float>(target.y1 - target.y0),
                         target.clearBars};
}

D3d11BlitConstants d3d11BlitConstants(const D3d11BlitRect& rect, float sourceWidth, float sourceHeight,
                                      std::int32_t clientWidth, std::int32_t clientHeight) {
    const float width = static_cast<float>(std::max(clientWidth, 1));
    const float height = static_cast<float>(std::max(clientHeight, 1));
    D3d11BlitConstants constants;
    constants.destRect = {rect.x / width, rect.y / height, rect.width / width, rect.height / height};
    constants.srcSize = {sourceWidth, sourceHeight};
    constants.viewportSize = {static_cast<float>(clientWidth), static_cast<float>(clientHeight)};
    return constants;
}

std::uint32_t d3d11GroupCount(std::uint32_t size) { return size / 8 + (size % 8 != 0 ? 1 : 0); }

D3d11FrameFormat chooseD3d11FrameFormat(bool bgraTypedUnorderedAccess) {
    return bgraTypedUnorderedAccess ? D3d11FrameFormat::Bgra8 : D3d11FrameFormat::Rgba8;
}

void swapRedAndBlue(std::span<std::uint8_t> pixels) {
    for (std::size_t offset = 0; offset + 4 <= pixels.size(); offset += 4) std::swap(pixels[offset], pixels[offset + 2]);
}

std::uint32_t d3d11InputRgbBytes(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t bytes = std::uint64_t{width} * height * 3;
    const std::uint64_t rounded = (bytes + 3) / 4 * 4;
    if (rounded > 0xFFFFFFFFu) return 0;
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace tavrin
