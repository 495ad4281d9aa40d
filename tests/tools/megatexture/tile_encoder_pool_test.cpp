// Also built and run under ThreadSanitizer on its own (tavrin_tsan_tests).
#include "tools/megatexture/tile_encoder_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Bytes = TileEncoderPool::Bytes;

// A "painted" tile: its number in four bytes, then a few bytes that depend
// on it. Later tiles are painted faster than earlier ones are encoded, so
// encoders finish out of order.
Bytes paintNumbered(int tile) {
    Bytes bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(tile * 31 + i);
    bytes[0] = static_cast<std::uint8_t>(tile);
    bytes[1] = static_cast<std::uint8_t>(tile >> 8);
    return bytes;
}

Bytes encodeReversed(int tile, const Bytes& painted) {
    // Uneven work: every third tile takes longer, so later tiles overtake it.
    if (tile % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Bytes encoded(painted.rbegin(), painted.rend());
    encoded.push_back(static_cast<std::uint8_t>(tile ^ 0x5A));
    return encoded;
}

// What encodeReversed makes of tile t, worked out here on its own.
Bytes expectedFor(int tile) {
    const Bytes painted = paintNumbered(tile);
    Bytes expected(painted.rbegin(), painted.rend());
    expected.push_back(static_cast<std::uint8_t>(tile ^ 0x5A));
    return expected;
}

TEST(TileEncoderPool, TilesComeBackInOrderWhateverTheNumberOfWriters) {
    for (unsigned writers : {0u, 1u, 2u, 5u, 8u, 64u}) {
        constexpr int tiles = 40;
        TileEncoderPool pool(tiles, writers, paintNumbered, encodeReversed);
        EXPECT_GE(pool.writerCount(), 1u) << writers;
        EXPECT_LE(pool.writerCount(), std::clamp(writers, 1u, static_cast<unsigned>(tiles))) << writers;
        for (int t = 0; t < tiles; ++t) {
            ASSERT_EQ(pool.takeNext(), expectedFor(t)) << "tile " << t << " with " << writers << " writers";
        }
        EXPECT_THROW(pool.takeNext(), std::logic_error) << writers;
    }
}

TEST(TileEncoderPool, NoTilesStartsNothing) {
    int painted = 0;
    {
        TileEncoderPool pool(0, 4, [&](int) { ++painted; return Bytes{}; }, encodeReversed);
        EXPECT_EQ(pool.writerCount(), 0u);
        EXPECT_THROW(pool.takeNext(), std::logic_error);
    }
    EXPECT_EQ(painted, 0);
}

// A failure while painting or encoding tile 5 reaches the caller at tile 5,
// after tiles 0..4 came back whole; nothing past a failed painting is
// painted.
TEST(TileEncoderPool, AFailureReachesTheCallerAtItsTile) {
    struct Case {
        const char* what;
        bool inPainting;
    };
    for (const Case c : {Case{"painting", true}, Case{"encoding", false}}) {
        for (unsigned writers : {1u, 4u}) {
            std::atomic<int> highestPainted{-1};
            const auto paint = [&](int tile) {
                highestPainted = std::max(highestPainted.load(), tile);
                if (c.inPainting && tile == 5) throw std::runtime_error("no paint for 5");
                return paintNumbered(tile);
            };
            const auto encode = [&](int tile, const Bytes& painted) {
                if (!c.inPainting && tile == 5) throw std::runtime_error("no bytes for 5");
                return encodeReversed(tile, painted);
            };
            {
                TileEncoderPool pool(12, writers, paint, encode);
                for (int t = 0; t < 5; ++t) ASSERT_EQ(pool.takeNext(), expectedFor(t)) << c.what << ", tile " << t;
                try {
                    pool.takeNext();
                    ADD_FAILURE() << c.what << ": no failure at tile 5";
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), c.inPainting ? "no paint for 5" : "no bytes for 5");
                }
            }
            if (c.inPainting) {
                EXPECT_EQ(highestPainted.load(), 5) << writers;
            }
        }
    }
}

// The painter runs writers + 2 tiles ahead of the caller and no further,
// however slowly the caller takes them; dropping the pool with tiles left
// stops it.
TEST(TileEncoderPool, PaintsAtMostAFewTilesAhead) {
    for (unsigned writers : {1u, 3u}) {
        std::atomic<int> painted{0};
        const auto paint = [&](int tile) {
            ++painted;
            return paintNumbered(tile);
        };
        const int ahead = static_cast<int>(writers) + 2;
        const auto settlesAt = [&](int count) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (painted.load() < count && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return painted.load();
        };
        {
            TileEncoderPool pool(100, writers, paint, encodeReversed);
            EXPECT_EQ(settlesAt(ahead), ahead) << writers;
            for (int t = 0; t < 4; ++t) {
                ASSERT_EQ(pool.takeNext(), expectedFor(t));
                EXPECT_EQ(settlesAt(t + 1 + ahead), t + 1 + ahead) << writers << " writers, after tile " << t;
            }
        }
        EXPECT_EQ(painted.load(), 4 + ahead) << writers;
    }
}

}  // namespace
}  // namespace tavrin
