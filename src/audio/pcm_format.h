#pragma once
// The format of a PCM clip and the reading of its samples. 8-bit samples are
// unsigned with 128 as silence, 16-bit samples signed little-endian; stereo
// frames are interleaved left, right.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin {

struct PcmFormat {
    std::uint32_t sampleRate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t bitsPerSample = 8;
};

inline std::uint32_t pcmFrameBytes(const PcmFormat& format) {
    return std::uint32_t{format.channels} * (format.bitsPerSample / 8u);
}

// The default format, changed by the integers `pcmSampleRate` (1 up to
// 4,294,967,295), `pcmChannels` (1 or 2) and `pcmBitsPerSample` (8 or 16) of
// the object `gameState.audio` of the configuration where they are valid.
PcmFormat pcmFormatFromConfig();

// One sample as -1..1: the channel is limited to the clip's last one, and a
// sample that does not lie wholly inside the clip reads as 0.
inline float readPcmSample(std::span<const std::uint8_t> clip, const PcmFormat& format, std::uint64_t frame,
                           std::uint32_t channel) {
    const std::uint32_t channels = format.channels == 0 ? 1 : format.channels;
    if (channel >= channels) channel = channels - 1;
    if (frame >= clip.size()) return 0.0f;  // also keeps the index below from overflowing
    const std::uint64_t index = frame * channels + channel;
    if (format.bitsPerSample == 16) {
        const std::uint64_t at = index * 2;
        if (clip.size() < 2 || at > clip.size() - 2) return 0.0f;
        const auto value = static_cast<std::int16_t>(clip[at] | (clip[at + 1] << 8));
        return static_cast<float>(value) / 32768.0f;
    }
    if (index >= clip.size()) return 0.0f;
    return (static_cast<float>(clip[index]) - 128.0f) / 128.0f;
}

// Whole frames of `bytes` in `format`, in seconds; 0 when the rate or the
// frame size is 0.
double pcmDurationSeconds(std::uint64_t bytes, const PcmFormat& format);

// The same in the configured format (not the one a clip was started with).
double pcmBytesToSeconds(std::uint64_t bytes);

}  // namespace tavrin
