#pragma once
// Tiles painted one after another and compressed several at once, handed back
// in tile order. One thread paints the tiles in order (the painting itself
// may split each tile over more threads); `writers` threads turn painted
// tiles into file bytes. Only the caller writes files, in order, so a tile
// that fails stops the run before any later file exists.
//
// Memory stays bounded: at most writers + 2 tiles are painted and not yet
// taken (each a full tile buffer until it is compressed).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

class TileEncoderPool {
public:
    using Bytes = std::vector<std::uint8_t>;
    using PaintTile = std::function<Bytes(int tile)>;
    using EncodeTile = std::function<Bytes(int tile, const Bytes& painted)>;

    // Starts painting tile 0 at once. When no thread can be started,
    // takeNext() paints and encodes each tile itself.
    TileEncoderPool(int tileCount, unsigned writers, PaintTile paint, EncodeTile encode);
    // Stops painting and encoding and waits for the threads; tiles not yet
    // taken are dropped.
    ~TileEncoderPool();
    TileEncoderPool(const TileEncoderPool&) = delete;
    TileEncoderPool& operator=(const TileEncoderPool&) = delete;

    // The encoded bytes of the next tile (0, 1, ... in order), waiting for
    // them; rethrows what painting or encoding that tile threw.
    Bytes takeNext();

    // Threads that compress tiles (0 when takeNext() does all the work).
    unsigned writerCount() const { return static_cast<unsigned>(writers_.size()); }

private:
    struct Slot {
        Bytes painted;
        Bytes encoded;
        std::exception_ptr failure;
        bool ready = false;
    };

    void paintLoop();
    void encodeLoop();
    void stop();

    const int tileCount_;
    PaintTile paint_;
    EncodeTile encode_;
    int maxAhead_ = 1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::deque<int> toEncode_;  // painted tiles waiting for a writer, oldest first
    int nextPaint_ = 0;
    int nextTake_ = 0;
    bool paintingDone_ = false;
    bool stopping_ = false;

    std::thread painter_;
    std::vector<std::thread> writers_;
};

}  // namespace tavrin
