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

    // From now on lines are asked for from byte `from` (never going back to
    // lines already asked for) up to byte `until` or the end of the picture.
    // Called when the painting moves on, not for every tile.
    void bound(std::size_t from, std::size_t until) {
        next_ = std::max(next_, from);
        until_ = std::min(until, size_);
    }

    // Asks for up to `lines` more cache lines, in order, within the bounds.
    void ask(unsigned lines) {
        for (unsigned k = 0; k < lines && next_ < until_; ++k, next_ += lineBytes) {
            __builtin_prefetch(data_ + next_, 1, 3);
        }
    }

    // Where the next line asked for starts.
    std::size_t next() const { return next_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t next_ = 0;
    std::size_t until_ = 0;
};

}  // namespace tavrin
