#include "video/vdx_frame_pool.h"

#include <algorithm>
#include <deque>
#include <list>
#include <mutex>
#include <utility>

namespace tavrin {

using Buffer = std::vector<std::uint8_t>;
using OwnedBuffer = std::unique_ptr<Buffer>;

namespace {

struct Retained {
    OwnedBuffer buffer;
    std::uint64_t order = 0;       // when it was given back, over the whole pool
    std::uint64_t generation = 0;  // the release count when it was given back
};

// Buffers leaving the pool are freed after its lock is released; when even
// that list cannot grow, the buffer is freed at once.
void keepToFree(OwnedBuffer buffer, std::vector<OwnedBuffer>& freed) noexcept {
    try {
        freed.push_back(std::move(buffer));
    } catch (...) {
    }
}

// Buffers of one size, longest-held at the front.
struct Bucket {
    std::size_t size = 0;
    std::deque<Retained> entries;
};

}  // namespace

struct VdxFramePool::Shelf {
    mutable std::mutex mutex;
    bool closed = false;
    std::uint64_t capacity = 0;
    std::uint64_t retainedBytes = 0;
    std::uint64_t retainedBuffers = 0;
    std::uint64_t nextOrder = 0;
    std::uint64_t generation = 0;
    std::uint64_t reused = 0;
    std::uint64_t allocated = 0;
    // Few sizes exist at once (a picture's RGB and index plane), so a short list.
    std::list<Bucket> buckets;

    Bucket* bucketFor(std::size_t size) {
        for (Bucket& bucket : buckets) {
            if (bucket.size == size) return &bucket;
        }
        return nullptr;
    }

    OwnedBuffer popFront(Bucket& bucket) {
        OwnedBuffer buffer = std::move(bucket.entries.front().buffer);
        bucket.entries.pop_front();
        retainedBytes -= bucket.size;
        --retainedBuffers;
        return buffer;
    }

    // Moves the longest-held buffers into `freed` until the pool fits `limit`.
    void shrinkTo(std::uint64_t limit, std::vector<OwnedBuffer>& freed) {
        while (retainedBytes > limit) {
            Bucket* oldest = nullptr;
            for (Bucket& bucket : buckets) {
                if (!bucket.entries.empty() && (!oldest || bucket.entries.front().order < oldest->entries.front().order)) {
                    oldest = &bucket;
                }
            }
            if (!oldest) break;
            keepToFree(popFront(*oldest), freed);
        }
    }

    void giveBack(Buffer* raw) noexcept {
        OwnedBuffer buffer(raw);
        std::vector<OwnedBuffer> freed;
        try {
            std::lock_guard lock(mutex);
            const std::uint64_t size = buffer->size();
            if (closed || size == 0 || size > capacity) return;
            Bucket* bucket = bucketFor(buffer->size());
            if (!bucket) bucket = &buckets.emplace_back(Bucket{buffer->size(), {}});
            // Room first, so the buffer coming back is never the one given away.
            shrinkTo(capacity - size, freed);
            bucket->entries.push_back(Retained{std::move(buffer), nextOrder++, generation});
            retainedBytes += size;
            ++retainedBuffers;
        } catch (...) {
            // Out of memory for the bookkeeping: the buffer is simply freed.
        }
        // `freed` and an unkept `buffer` are released here, outside the lock.
    }
};

namespace {

// The deleter of pooled frames: the buffer goes back to its shelf.
struct ReturnToShelf {
    std::shared_ptr<VdxFramePool::Shelf> shelf;
    void operator()(Buffer* buffer) const noexcept { shelf->giveBack(buffer); }
};

}  // namespace

VdxFramePool::VdxFramePool(std::uint64_t capacityBytes) : shelf_(std::make_shared<Shelf>()) {
    shelf_->capacity = capacityBytes;
}

VdxFramePool::~VdxFramePool() {
    {
        std::lock_guard lock(shelf_->mutex);
        shelf_->closed = true;
    }
    trim();
}

std::shared_ptr<std::vector<std::uint8_t>> VdxFramePool::take(std::size_t size) {
    OwnedBuffer buffer;
    {
        std::lock_guard lock(shelf_->mutex);
        if (Bucket* bucket = shelf_->bucketFor(size); bucket && !bucket->entries.empty()) {
            buffer = std::move(bucket->entries.back().buffer);
            bucket->entries.pop_back();
            shelf_->retainedBytes -= size;
            --shelf_->retainedBuffers;
            ++shelf_->reused;
        } else {
            ++shelf_->allocated;
        }
    }
    if (!buffer) buffer = std::make_unique<Buffer>(size);
    // The deleter is bound before the buffer is handed over, so a failure to
    // make the owner still returns it.
    return std::shared_ptr<Buffer>(buffer.release(), ReturnToShelf{shelf_});
}

void VdxFramePool::videoReleased() noexcept {
    std::vector<OwnedBuffer> freed;
    std::lock_guard lock(shelf_->mutex);
    Shelf& shelf = *shelf_;
    ++shelf.generation;
    // Entries of a bucket were given back in order, so the stale ones lead.
    for (Bucket& bucket : shelf.buckets) {
        while (!bucket.entries.empty() && bucket.entries.front().generation + 2 <= shelf.generation) {
            keepToFree(shelf.popFront(bucket), freed);
        }
    }
    std::erase_if(shelf.buckets, [](const Bucket& bucket) { return bucket.entries.empty(); });
    // The lock is released before `freed` (declared first) gives the memory back.
}

void VdxFramePool::trim() {
    std::vector<OwnedBuffer> freed;
    std::lock_guard lock(shelf_->mutex);
    shelf_->shrinkTo(0, freed);
    shelf_->buckets.clear();
}

void VdxFramePool::setCapacity(std::uint64_t capacityBytes) {
    std::vector<OwnedBuffer> freed;
    std::lock_guard lock(shelf_->mutex);
    shelf_->capacity = capacityBytes;
    shelf_->shrinkTo(capacityBytes, freed);
}

VdxFramePool::Counts VdxFramePool::counts() const {
    std::lock_guard lock(shelf_->mutex);
    return Counts{shelf_->capacity, shelf_->retainedBytes, shelf_->retainedBuffers, shelf_->reused,
                  shelf_->allocated};
}

bool VdxFramePool::isPooled(const VdxBuffer& buffer) {
    return buffer && std::get_deleter<ReturnToShelf>(buffer) != nullptr;
}

VdxFramePool& vdxFramePool() {
    static VdxFramePool* const pool = new VdxFramePool();
    return *pool;
}

void releaseVdxFrames(VdxVideo& video) noexcept {
    const auto pooled = [](const std::vector<VdxBuffer>& frames) {
        return std::any_of(frames.begin(), frames.end(), &VdxFramePool::isPooled);
    };
    const bool fromPool = pooled(video.rgbFrames) || pooled(video.indexFrames);
    video.rgbFrames.clear();
    video.indexFrames.clear();
    if (fromPool) vdxFramePool().videoReleased();
}

VdxVideo::~VdxVideo() { releaseVdxFrames(*this); }

}  // namespace tavrin
