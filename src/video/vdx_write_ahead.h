#pragma once
// Asking for the memory of a picture a little ahead of where it is being
// painted. A frame buffer taken from the pool was last written long ago and is
// far from the caches; painting into it one tile row after another would wait
// for every line in turn. Asking for a line or two per tile, a few tile rows
// ahead, lets the memory arrive while the tiles before it are painted.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tavrin {

class VdxWriteAhead {
public:
    static constexpr std::size_t lineBytes = 64;

    VdxWriteAhead() = default;
    VdxWriteAhead(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Asks for up to `lines` more cache lines, in order, none starting before
    // byte `from` nor at or past byte `until` or the end of the picture.
    void ask(std::size_t from, std::size_t until, unsigned lines) {
        next_ = std::max(next_, from);
        until = std::min(until, size_);
        for (unsigned k = 0; k < lines && next_ < until; ++k, next_ += lineBytes) {
            __builtin_prefetch(data_ + next_, 1, 3);
        }
    }

    // Where the next line asked for starts.
    std::size_t next() const { return next_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t next_ = 0;
};

}  // namespace tavrin
