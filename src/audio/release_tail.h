#pragma once
// How a music stream ends. Whatever ends a song (its end, a stop, a new song,
// a loop, a change of mode, the program closing), the notes it leaves
// sounding are released and the stream plays their release (the voices' own
// in the SoundFont, the envelopes' in the OPL chips) for at most 250 ms: cut
// short once it has been silent for 5 ms, and faded to nothing over its last
// 100 ms when it is not. A period of silence follows, and the stream is
// stopped only once the device has played all of it: a stream stopped inside
// a period that carries sound clicks (under Wine the period comes out as a
// hole and then a burst).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace tavrin {

class RenderStream;

inline constexpr std::chrono::milliseconds releaseTailLimit{250};
inline constexpr std::chrono::milliseconds releaseTailFade{100};

// The fade that bounds a release tail, in frames of the stream's rate.
struct ReleaseFade {
    std::uint32_t limit = 0;  // the tail's longest length
    std::uint32_t fade = 0;   // the frames before the limit that fade out

    // The gain of the tail's frame `frame` (0 the first): 1 until the fade
    // begins, then a half cosine down to 0 at the limit, and 0 beyond.
    float gainAt(std::uint64_t frame) const;
};
ReleaseFade releaseFadeFor(std::uint32_t sampleRate);

// Multiplies a block of stereo frames that begins at tail frame `first` by
// the fade; true when the block is silent afterwards (every sample below
// -90 dB of full scale).
bool shapeReleaseBlock(float* samples, std::uint32_t frames, std::uint64_t first, const ReleaseFade& fade);
bool shapeReleaseBlock(std::int16_t* samples, std::uint32_t frames, std::uint64_t first, const ReleaseFade& fade);

// The silence that ends a release: 5 ms of silent frames in a row, however
// the tail was cut into blocks. A short block (the end of a buffer's free
// space can be a single frame) that falls on a zero crossing of a note still
// sounding is no silence on its own.
class SilenceRun {
public:
    explicit SilenceRun(std::uint32_t sampleRate);
    // Adds a rendered block; true once the silence has lasted long enough.
    bool add(bool silentBlock, std::uint32_t frames);

private:
    std::uint32_t needed_;
    std::uint32_t frames_ = 0;
};

// Renders `frames` frames of the synthesizer as it sounds now, in the
// stream's format, without moving its song.
using ReleaseRender = std::function<void(void* buffer, std::uint32_t frames)>;

// Plays the release of a running stream's synthesizer after what is queued,
// then a period of silence, and waits on buffer events alone (the caller's
// stop and request events may stay set) until the device has played all of
// it: at most the tail's time, the buffer's and 250 ms more. True when the
// device played everything; false when it stalled or a stream call failed,
// and what it still holds is then dropped by the caller's stop and reset.
// A buffer event that finds the device empty counts in `dropouts` while the
// tail sounds.
bool playReleaseAndDrain(RenderStream& stream, const ReleaseRender& render,
                         std::atomic<std::uint64_t>* dropouts = nullptr);

}  // namespace tavrin
