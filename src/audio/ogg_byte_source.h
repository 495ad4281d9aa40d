#pragma once
// The bytes under an Ogg Vorbis track: a file the platform layer opens by its
// wide path, or memory (tests and fuzzing). The decoder reads through these
// calls, so it never opens files itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace tavrin {

class OggByteSource {
public:
    virtual ~OggByteSource() = default;
    // Up to `bytes` bytes; fewer at the end, 0 past it or on a failure.
    virtual std::size_t read(void* into, std::size_t bytes) = 0;
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; false when the position
    // would fall outside the data or the source cannot seek.
    virtual bool seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t tell() = 0;
};

// The bytes themselves, owned by the source.
std::unique_ptr<OggByteSource> memoryByteSource(std::vector<std::uint8_t> bytes);

// The file opened for reading ("rb"); null when it cannot be opened.
// Defined by the platform layer.
std::unique_ptr<OggByteSource> openFileByteSource(const std::filesystem::path& path);

}  // namespace tavrin
