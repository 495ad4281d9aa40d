#pragma once
// Ogg Vorbis fixtures: small tracks encoded from given samples, the page
// structure of a file (to cut pages out or chain files), and the real tracks
// of the freedesktop sound theme that setup installs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::testing {

using OggBytes = std::vector<std::uint8_t>;

// An Ogg Vorbis file of the samples (one vector per channel, equal lengths)
// at `rate`, as one logical stream with the given serial number.
OggBytes encodeOggVorbis(const std::vector<std::vector<float>>& channels, long rate, std::uint32_t serial = 1,
                         float quality = 0.5f);

// One channel of `frames` samples of a sine of `hertz` at `rate`.
std::vector<float> sineWave(double hertz, long rate, std::size_t frames, float amplitude = 0.5f);

// Offsets and lengths of the pages of an Ogg file; stops at the first byte
// that does not begin a whole page.
struct OggPage {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::vector<OggPage> oggPages(const OggBytes& file);

// The file without its page `index` (0 the first): the decoder meets a hole.
OggBytes withoutOggPage(const OggBytes& file, std::size_t index);

// The file with every page moved to another serial number (checksums redone),
// so that copies of one file chain into distinct links.
OggBytes withOggSerial(const OggBytes& file, std::uint32_t serial);

// The whole file as decoded by vorbisfile itself: interleaved frames of the
// first link's channel count, or empty when it does not open.
struct DecodedOgg {
    long rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels); }
};
DecodedOgg decodeOggWhole(const OggBytes& file);

// The freedesktop sound theme's stereo folder (package sound-theme-freedesktop).
std::filesystem::path soundThemeFolder();
// A file of it, or empty when it cannot be read.
OggBytes readSoundThemeFile(const std::string& name);
// phone-incoming-call.oga: 44100 Hz stereo, 64,546 frames.
inline constexpr const char* phoneCallTrack = "phone-incoming-call.oga";
// audio-test-signal.oga: 48000 Hz mono, 67,579 frames.
inline constexpr const char* testSignalTrack = "audio-test-signal.oga";
// The phone call with its 5th of 8 pages cut: a hole after 24,000 frames,
// 50,978 frames decoded in all.
OggBytes cutPhoneCallTrack();
// The phone call followed by the test signal: 132,125 frames in two links.
OggBytes chainedPhoneCallTrack();

}  // namespace tavrin::testing
