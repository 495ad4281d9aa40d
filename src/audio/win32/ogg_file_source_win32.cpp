// Ogg track files on Windows, opened by their wide path so that names outside
// the ANSI code page work.

#include <cstdio>

#include "audio/ogg_byte_source.h"

namespace tavrin {
namespace {

class FileByteSource final : public OggByteSource {
public:
    explicit FileByteSource(std::FILE* file) : file_(file) {}
    ~FileByteSource() override { std::fclose(file_); }

    std::size_t read(void* into, std::size_t bytes) override { return std::fread(into, 1, bytes, file_); }
    bool seek(std::int64_t offset, int whence) override { return _fseeki64(file_, offset, whence) == 0; }
    std::int64_t tell() override { return _ftelli64(file_); }

private:
    std::FILE* file_;
};

}  // namespace

std::unique_ptr<OggByteSource> openFileByteSource(const std::filesystem::path& path) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return nullptr;
    return std::make_unique<FileByteSource>(file);
}

}  // namespace tavrin
