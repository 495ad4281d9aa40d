// Seed inputs for fuzz_ogg_track: two bytes of stream rate, then a real track
// of the freedesktop sound theme, the same with a page cut out (a hole) and
// two tracks chained (mono after stereo), plus small encoded tracks.
#include "support/ogg_writer.h"

namespace tavrin::fuzzseeds {

using testing::OggBytes;

namespace {

// The rate bytes for a stream at about `hertz`.
OggBytes withRate(std::uint32_t hertz, const OggBytes& track) {
    const std::uint32_t code = (hertz - 4000) / 3;
    OggBytes seed{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    seed.insert(seed.end(), track.begin(), track.end());
    return seed;
}

}  // namespace

std::vector<OggBytes> oggTrackSeeds() {
    std::vector<OggBytes> seeds;
    const OggBytes phone = testing::readSoundThemeFile(testing::phoneCallTrack);
    if (!phone.empty()) {
        seeds.push_back(withRate(44100, phone));
        seeds.push_back(withRate(48000, testing::cutPhoneCallTrack()));
        seeds.push_back(withRate(96000, testing::chainedPhoneCallTrack()));
    }
    seeds.push_back(withRate(44100, testing::encodeOggVorbis({testing::sineWave(700, 22050, 1500)}, 22050, 7)));
    seeds.push_back(withRate(48000, testing::encodeOggVorbis(
                                        {testing::sineWave(300, 96000, 1500), testing::sineWave(900, 96000, 1500)},
                                        96000, 8)));
    return seeds;
}

}  // namespace tavrin::fuzzseeds
