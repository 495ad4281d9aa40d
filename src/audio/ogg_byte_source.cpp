#include "audio/ogg_byte_source.h"

#include <cstdio>
#include <cstring>

namespace tavrin {
namespace {

class MemoryByteSource final : public OggByteSource {
public:
    explicit MemoryByteSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t read(void* into, std::size_t bytes) override {
        const std::size_t left = bytes_.size() - position_;
        const std::size_t count = bytes < left ? bytes : left;
        if (count != 0) std::memcpy(into, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }

    bool seek(std::int64_t offset, int whence) override {
        std::int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = static_cast<std::int64_t>(position_);
        } else if (whence == SEEK_END) {
            base = static_cast<std::int64_t>(bytes_.size());
        } else if (whence != SEEK_SET) {
            return false;
        }
        const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
        if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > size - base)) return false;
        position_ = static_cast<std::size_t>(base + offset);
        return true;
    }

    std::int64_t tell() override { return static_cast<std::int64_t>(position_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<OggByteSource> memoryByteSource(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemoryByteSource>(std::move(bytes));
}

}  // namespace tavrin
