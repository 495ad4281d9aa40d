// Ogg track files in the native build: the path's bytes as the file name.

#include <cstdio>

#include "audio/ogg_byte_source.h"

namespace tavrin {
namespace {

class FileByteSource final : public OggByteSource {
public:
    explicit FileByteSource(std::FILE* file) : file_(file) {}
    ~FileByteSource() override { std::fclose(file_); }

    std::size_t read(void* into, std::size_t bytes) override { return std::fread(into, 1, bytes, file_); }
    bool seek(std::int64_t offset, int whence) override {
        return fseeko(file_, static_cast<off_t>(offset), whence) == 0;
    }
    std::int64_t tell() override { return ftello(file_); }

private:
    std::FILE* file_;
};

}  // namespace

std::unique_ptr<OggByteSource> openFileByteSource(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    return std::make_unique<FileByteSource>(file);
}

}  // namespace tavrin
