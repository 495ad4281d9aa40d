#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "video/vdx_write_ahead.h"

namespace tavrin {
namespace {

constexpr std::size_t line = VdxWriteAhead::lineBytes;

TEST(VdxWriteAhead, AsksForAtMostTheGivenLinesPerCallInOrder) {
    std::vector<std::uint8_t> picture(10 * line);
    VdxWriteAhead ahead(picture.data(), picture.size());
    // Nothing is asked for before the bounds are set.
    ahead.ask(2);
    EXPECT_EQ(ahead.next(), 0u);
    ahead.bound(0, picture.size());
    ahead.ask(2);
    EXPECT_EQ(ahead.next(), 2 * line);
    ahead.ask(1);
    EXPECT_EQ(ahead.next(), 3 * line);
    // Never back to lines already asked for.
    ahead.bound(line, picture.size());
    ahead.ask(1);
    EXPECT_EQ(ahead.next(), 4 * line);
    // Lines behind a later start are not asked for.
    ahead.bound(7 * line + 5, picture.size());
    ahead.ask(1);
    EXPECT_EQ(ahead.next(), 8 * line + 5);
}

TEST(VdxWriteAhead, StopsAtTheBoundOrTheEndWhicheverComesFirst) {
    struct Case {
        std::size_t size, from, until;
        unsigned lines;
        std::size_t next;  // after one call
    };
    const Case cases[] = {
        {10 * line, 0, 3 * line, 100, 3 * line},       // the bound on a line
        {10 * line, 0, 3 * line + 1, 100, 4 * line},   // a line starting before the bound is asked for
        {10 * line, 0, 100 * line, 100, 10 * line},    // the end of the picture
        {10 * line - 7, 0, 100 * line, 100, 10 * line},  // a last partial line
        {10 * line, 0, 0, 100, 0},                     // nothing allowed
        {10 * line, 12 * line, 20 * line, 3, 12 * line},  // starting past the end
        {0, 0, 5 * line, 4, 0},                        // no picture
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> picture(c.size);
        VdxWriteAhead ahead(picture.data(), picture.size());
        ahead.bound(c.from, c.until);
        ahead.ask(c.lines);
        EXPECT_EQ(ahead.next(), c.next) << "size " << c.size << " from " << c.from << " until " << c.until;
        // Further calls within the same bounds ask for nothing more.
        ahead.ask(c.lines);
        EXPECT_EQ(ahead.next(), c.next) << "size " << c.size << " from " << c.from << " until " << c.until;
    }
}

// A bound moved on lets the asking go on from where it stopped.
TEST(VdxWriteAhead, AMovedBoundLetsTheAskingGoOn) {
    std::vector<std::uint8_t> picture(10 * line);
    VdxWriteAhead ahead(picture.data(), picture.size());
    ahead.bound(0, 2 * line);
    ahead.ask(5);
    EXPECT_EQ(ahead.next(), 2 * line);
    ahead.bound(line, 6 * line);
    ahead.ask(3);
    EXPECT_EQ(ahead.next(), 5 * line);
    // A bound that moves back asks for nothing new.
    ahead.bound(0, 4 * line);
    ahead.ask(3);
    EXPECT_EQ(ahead.next(), 5 * line);
}

}  // namespace
}  // namespace tavrin
