#pragma once
// The PCM mix: a clip converted to 16-bit stereo at the stream's rate by
// linear interpolation, scaled by the PCM volume and, for positional clips,
// panned and low-passed by where the source stands.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/pcm_format.h"

namespace tavrin {

using PcmClip = std::shared_ptr<const std::vector<std::uint8_t>>;

// What the main thread changes while a clip plays; the mix reads each value
// once per output frame (relaxed, so a change reaches the next buffer).
struct PcmMixControls {
    std::atomic<float> pcmGain{1.0f};
    std::atomic<float> gainLeft{1.0f};
    std::atomic<float> gainRight{1.0f};
    std::atomic<float> behindFactor{0.0f};
};

// One clip's progress, owned by its worker.
struct PcmMixState {
    PcmClip clip;
    PcmFormat format;
    bool positional = false;
    double position = 0.0;         // read position in source frames
    std::uint64_t totalFrames = 0;  // whole frames of the clip
    float smoothed = 0.0f;          // state of the positional low-pass
    double step = 1.0;              // source frames per output frame
};

// The state at the clip's start for a stream at `streamRate`.
PcmMixState startPcmMix(PcmClip clip, const PcmFormat& format, bool positional, std::uint32_t streamRate);

// Mixes output.size() / 2 frames of 16-bit stereo. False once the clip has
// ended: the frames after its end are zeros.
bool mixPcmFrames(PcmMixState& state, const PcmMixControls& controls, std::span<std::int16_t> output);

// Left and right gains of a source x cells to the right and y cells ahead of
// the listener, and how far behind it lies (0 ahead or abreast, 1 straight
// behind). Equal-power pan; the gain falls with distance, to 0.3 behind a wall.
struct PositionalGains {
    float left = 1.0f;
    float right = 1.0f;
    float behind = 0.0f;
};
PositionalGains positionalGains(double x, double y, bool occluded);

}  // namespace tavrin
