#pragma once
// Helpers of the megatexture tests: standard output and error caught while a
// tool runs, the dungeon's face list and megatexture cache put back around
// each test, and fields of an MTX file rewritten in place.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/map_edges.h"
#include "dungeon/megatexture_cache.h"
#include "support/archive_fixtures.h"

namespace tavrin::testing {

// What a tool printed on standard output and standard error.
class StreamCapture {
public:
    StreamCapture() : oldOut_(std::cout.rdbuf(out_.rdbuf())), oldErr_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~StreamCapture() {
        std::cout.rdbuf(oldOut_);
        std::cerr.rdbuf(oldErr_);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* oldOut_;
    std::streambuf* oldErr_;
};

class MegatextureTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        appConfig = nlohmann::json::object();
        mapEdges.clear();
        mapEdgeIndex.clear();
        edgeStripLength = 0;
        clearMegatexture();
    }
};

// Overwrite the little-endian 32- and 64-bit fields at byte `at`.
inline void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void putU64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace tavrin::testing
