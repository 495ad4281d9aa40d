// CD-audio tracks from any bytes: the first two bytes choose the stream rate
// (so the hold resampler repeats or drops frames), the rest is the file read
// through the byte-source callbacks. Opening, the stream information, reading
// over holes and chained links, and the hold must never read outside a block
// or write outside the output, and the end must stay silent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/ogg_track.h"

// libvorbisfile 1.3.7 itself loses the headers (a few tens of KiB) and the
// serial-number list of a link of a chained file when a later link fails to
// open: _bisect_forward_serialno returns its error without clearing them. A
// refused file, outside our code; the native tests check our own clearing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\nleak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t streamRate = 4000u + ((std::uint32_t{data[0]} << 8) | data[1]) * 3u;
    std::vector<std::uint8_t> bytes(data + 2, data + size);
    tavrin::Result<tavrin::OggTrack> opened = tavrin::OggTrack::open(tavrin::memoryByteSource(std::move(bytes)));
    if (!opened) return 0;
    tavrin::OggTrack& track = opened.value();
    const tavrin::OggStreamInfo info = track.info();
    if (track.playable() != (info.rate > 0 && info.channels > 0)) std::abort();
    if (!track.playable()) return 0;

    tavrin::OggPlayback playback(track, streamRate);
    std::vector<std::int16_t> block;
    // Bounded: a long track at a low stream rate gives many frames.
    std::size_t budget = 1u << 21;
    for (std::size_t n = 1; budget > 0; n = n % 4093 + 331) {
        block.assign(2 * n, 0x1234);
        const bool more = playback.fillOggFrames(block);
        budget = budget > n ? budget - n : 0;
        if (!more) {
            // Everything after the end is silence, in this block and the next.
            block.assign(2 * 64, 0x1234);
            if (playback.fillOggFrames(block)) std::abort();
            for (const std::int16_t s : block) {
                if (s != 0) std::abort();
            }
            break;
        }
    }
    return 0;
}
