// The OPL player in the Windows build renders the same samples as the native
// build: the reference song's checksum is the one the native tests check.
#include <gtest/gtest.h>

#include <vector>

#include "audio/opl/opl_midi_player.h"
#include "support/opl_test_bank.h"
#include "support/spectrum.h"

namespace {

TEST(OplRenderingWindows, ReferenceSongMatchesTheNativeChecksum) {
    tavrin::OplMidiPlayer player(44100);
    ASSERT_TRUE(player.setNumChips(2));
    ASSERT_TRUE(player.openData(tavrin::testing::oplReferenceSong()).ok());
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(1000);
    for (;;) {
        const int n = player.play(static_cast<int>(buffer.size()), buffer.data());
        if (n <= 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(all.size(), tavrin::testing::oplReferenceSamples);
    EXPECT_EQ(tavrin::testing::checksum(all), tavrin::testing::oplReferenceChecksum);
}

}  // namespace
