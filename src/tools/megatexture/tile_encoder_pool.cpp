#include "tools/megatexture/tile_encoder_pool.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tavrin {

TileEncoderPool::TileEncoderPool(int tileCount, unsigned writers, PaintTile paint, EncodeTile encode)
    : tileCount_(std::max(0, tileCount)), paint_(std::move(paint)), encode_(std::move(encode)),
      slots_(static_cast<std::size_t>(tileCount_)) {
    if (tileCount_ == 0) return;
    const unsigned wanted = std::clamp(writers, 1u, static_cast<unsigned>(tileCount_));
    // Enough painted tiles to keep every writer busy while the painter works
    // on the next one and the caller writes the oldest.
    maxAhead_ = static_cast<int>(wanted) + 2;
    writers_.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            writers_.emplace_back([this] { encodeLoop(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (writers_.empty()) return;
    try {
        painter_ = std::thread([this] { paintLoop(); });
    } catch (const std::system_error&) {
        stop();
        writers_.clear();
    }
}

TileEncoderPool::~TileEncoderPool() { stop(); }

void TileEncoderPool::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (painter_.joinable()) painter_.join();
    for (std::thread& writer : writers_) {
        if (writer.joinable()) writer.join();
    }
}

void TileEncoderPool::paintLoop() {
    for (;;) {
        int tile = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return stopping_ || nextPaint_ >= tileCount_ || nextPaint_ - nextTake_ < maxAhead_;
            });
            if (stopping_ || nextPaint_ >= tileCount_) break;
            tile = nextPaint_++;
        }
        Bytes painted;
        std::exception_ptr failure;
        try {
            painted = paint_(tile);
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure is moved, not copied, into the slot: the caller then
        // holds the last reference and the exception is freed on its thread,
        // not here while the caller may still be reading it.
        const bool failed = failure != nullptr;
        {
            const std::lock_guard lock(mutex_);
            Slot& slot = slots_[static_cast<std::size_t>(tile)];
            if (failed) {
                // The caller meets the failure at this tile; nothing after it
                // is painted.
                slot.failure = std::move(failure);
                slot.ready = true;
            } else {
                slot.painted = std::move(painted);
                toEncode_.push_back(tile);
            }
        }
        changed_.notify_all();
        if (failed) break;
    }
    {
        const std::lock_guard lock(mutex_);
        paintingDone_ = true;
    }
    changed_.notify_all();
}

void TileEncoderPool::encodeLoop() {
    for (;;) {
        int tile = 0;
        Bytes painted;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !toEncode_.empty() || paintingDone_; });
            if (stopping_ || toEncode_.empty()) return;
            tile = toEncode_.front();
            toEncode_.pop_front();
            painted = std::move(slots_[static_cast<std::size_t>(tile)].painted);
        }
        Bytes encoded;
        std::exception_ptr failure;
        try {
            encoded = encode_(tile, painted);
        } catch (...) {
            failure = std::current_exception();
        }
        Bytes().swap(painted);
        {
            const std::lock_guard lock(mutex_);
            Slot& slot = slots_[static_cast<std::size_t>(tile)];
            slot.encoded = std::move(encoded);
            slot.failure = std::move(failure);
            slot.ready = true;
        }
        changed_.notify_all();
    }
}

TileEncoderPool::Bytes TileEncoderPool::takeNext() {
    if (nextTake_ >= tileCount_) throw std::logic_error("every tile was already taken");
    if (writers_.empty()) {
        const int tile = nextTake_++;
        const Bytes painted = paint_(tile);
        return encode_(tile, painted);
    }
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[static_cast<std::size_t>(nextTake_)];
    changed_.wait(lock, [&slot] { return slot.ready; });
    ++nextTake_;
    Bytes encoded = std::move(slot.encoded);
    const std::exception_ptr failure = std::move(slot.failure);
    slot = Slot{};
    lock.unlock();
    changed_.notify_all();
    if (failure) std::rethrow_exception(failure);
    return encoded;
}

}  // namespace tavrin
