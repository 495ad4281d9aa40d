#include <utility>

#include "core/little_endian.h"
#include "core/log.h"
#include "core/rl_index.h"
#include "video/vdx.h"

namespace tavrin {

std::string vdxStemName(std::string_view name) {
    const std::size_t fileStart = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (fileStart != std::string_view::npos && dot < fileStart)) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot));
}

void setVdxStemName(VdxVideo& video, std::string_view name) { video.name = vdxStemName(name); }

void indexVdxChunks(VdxVideo& video, std::span<const std::uint8_t> data) {
    video.chunks.clear();
    const std::uint64_t size = data.size();
    if (size < vdxHeaderSize) {
        video.identifier = 0;
        video.headerExtra = {};
        video.fps = 0;
        return;
    }
    const std::uint8_t* bytes = data.data();
    std::size_t count = 0;
    for (std::uint64_t p = vdxHeaderSize; p + vdxChunkHeaderSize <= size;) {
        const std::uint64_t n = readU32Le(bytes + p + 2);
        if (p + vdxChunkHeaderSize + n > size) break;
        ++count;
        p += vdxChunkHeaderSize + n;
    }
    video.chunks.reserve(count);
    video.identifier = readU16Le(bytes);
    for (int i = 0; i < 4; ++i) video.headerExtra[i] = bytes[2 + i];
    video.fps = readU16Le(bytes + 6);
    logFormatted("VDX", "index {} bytes={} id=0x{:04X} header-rate={} chunks={}", video.name, size,
                 video.identifier, video.fps, count);

    for (std::uint64_t p = vdxHeaderSize; p + vdxChunkHeaderSize <= size;) {
        VdxChunk chunk;
        chunk.type = bytes[p];
        chunk.coding = bytes[p + 1];
        chunk.dataSize = readU32Le(bytes + p + 2);
        chunk.lengthMask = bytes[p + 6];
        chunk.lengthBits = bytes[p + 7];
        p += vdxChunkHeaderSize;
        if (p + chunk.dataSize > size) break;
        chunk.payload = data.subspan(static_cast<std::size_t>(p), chunk.dataSize);
        p += chunk.dataSize;
        video.chunks.push_back(chunk);
    }
}

VdxVideo parseVdxFromVector(std::string_view name, std::vector<std::uint8_t> bytes) {
    VdxVideo video;
    video.ownedBytes = std::move(bytes);
    video.data = video.ownedBytes;
    setVdxStemName(video, name);
    indexVdxChunks(video, video.data);
    return video;
}

VdxVideo parseVdxFromSpan(std::string_view name, std::span<const std::uint8_t> bytes) {
    return parseVdxFromVector(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

VdxVideo parseVdxInArchive(std::string_view name, std::span<const std::uint8_t> view,
                           std::shared_ptr<const std::uint8_t> keepAlive) {
    VdxVideo video;
    video.data = view;
    video.keepAlive = std::move(keepAlive);
    setVdxStemName(video, name);
    indexVdxChunks(video, video.data);
    return video;
}

}  // namespace tavrin
