#pragma once
// Frame buffers that come back: a decode takes its buffers from a pool, and a
// buffer whose last owner lets go of it returns there instead of going back
// to the system. The next decode then writes into memory that is already
// mapped and touched, not into fresh pages that fault one by one.
//
// The pool is bounded: it retains at most its capacity in bytes, giving the
// longest-held buffers back first. When a video is released, the buffers that
// nobody asked for since the previous release are given back too, so a pool
// that stops being used shrinks. Any thread may take and return buffers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

class VdxFramePool {
public:
    // 512 MiB: two 300-frame videos of 640x320 pictures with their index planes.
    static constexpr std::uint64_t defaultCapacity = std::uint64_t{512} << 20;

    explicit VdxFramePool(std::uint64_t capacityBytes = defaultCapacity);
    // Buffers still in use are freed when their last owner releases them.
    ~VdxFramePool();
    VdxFramePool(const VdxFramePool&) = delete;
    VdxFramePool& operator=(const VdxFramePool&) = delete;

    // A buffer of exactly `size` bytes: the one of that size given back most
    // recently (the warmest), or a new one. Its bytes are unspecified; the
    // caller writes all of them before anyone reads the frame.
    std::shared_ptr<std::vector<std::uint8_t>> take(std::size_t size);

    // A video whose frames came from the pool was released: the buffers that
    // were retained at the previous release and have not been taken since go
    // back to the system.
    void videoReleased() noexcept;

    // Gives every retained buffer back to the system.
    void trim();

    // Lowers or raises the bound; retained buffers over it go, longest-held first.
    void setCapacity(std::uint64_t capacityBytes);

    struct Counts {
        std::uint64_t capacityBytes = 0;
        std::uint64_t retainedBytes = 0;
        std::uint64_t retainedBuffers = 0;
        std::uint64_t reused = 0;     // takes served from the pool
        std::uint64_t allocated = 0;  // takes that needed a new buffer
    };
    Counts counts() const;

    // Whether the buffer returns to a pool when its last owner releases it.
    static bool isPooled(const VdxBuffer& buffer);

    struct Shelf;

private:
    std::shared_ptr<Shelf> shelf_;
};

// The process-wide pool that the decoders take their frame buffers from. It is
// never destroyed, so frames that outlive static destruction can still return.
VdxFramePool& vdxFramePool();

// Drops the video's frames (RGB buffers and index planes); when any of them
// came from the pool, tells the pool that a video was released.
void releaseVdxFrames(VdxVideo& video) noexcept;

}  // namespace tavrin
