#pragma once
// Helpers of the megatexture tests: standard output and error caught while a
// tool runs, and the dungeon's face list and megatexture cache put back
// around each test.

#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/map_edges.h"
#include "dungeon/megatexture_cache.h"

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

}  // namespace tavrin::testing
