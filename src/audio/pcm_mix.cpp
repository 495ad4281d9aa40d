#include "audio/pcm_mix.h"

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

std::int16_t toSample(float value) {
    return static_cast<std::int16_t>(std::clamp(value * 32767.0f, -32768.0f, 32767.0f));
}

// A sample of a frame inside the clip (readPcmSample without its checks,
// which every frame below totalFrames passes).
template <int Bits>
float sampleAt(const std::uint8_t* clip, std::uint64_t index) {
    if constexpr (Bits == 16) {
        const auto value = static_cast<std::int16_t>(clip[2 * index] | (clip[2 * index + 1] << 8));
        return static_cast<float>(value) / 32768.0f;
    } else {
        return (static_cast<float>(clip[index]) - 128.0f) / 128.0f;
    }
}

// The loop for one bit depth, so the sample reads inline without a branch on
// the format per sample.
template <int Bits>
bool mixFrames(PcmMixState& state, const PcmMixControls& controls, std::span<std::int16_t> output) {
    const std::uint8_t* clip = state.clip->data();
    const std::uint64_t channels = state.format.channels;
    const std::uint64_t rightChannel = channels == 2 ? 1 : 0;
    const std::uint64_t last = state.totalFrames - 1;
    const std::size_t frames = output.size() / 2;
    std::size_t i = 0;
    for (; i < frames && state.position < static_cast<double>(state.totalFrames); ++i) {
        const auto i0 = static_cast<std::uint64_t>(state.position);
        const std::uint64_t i1 = std::min(i0 + 1, last);
        const auto t = static_cast<float>(state.position - static_cast<double>(i0));
        const float gain = controls.pcmGain.load(std::memory_order_relaxed);
        const float l0 = sampleAt<Bits>(clip, i0 * channels);
        const float l1 = sampleAt<Bits>(clip, i1 * channels);
        const float r0 = sampleAt<Bits>(clip, i0 * channels + rightChannel);
        const float r1 = sampleAt<Bits>(clip, i1 * channels + rightChannel);
        float left = ((l1 - l0) * t + l0) * gain;
        float right = ((r1 - r0) * t + r0) * gain;
        if (state.positional) {
            const float mid = (left + right) * 0.5f;
            const float behind = controls.behindFactor.load(std::memory_order_relaxed);
            state.smoothed += (0.65f - 0.53f * behind) * (mid - state.smoothed);
            left = state.smoothed * controls.gainLeft.load(std::memory_order_relaxed);
            right = state.smoothed * controls.gainRight.load(std::memory_order_relaxed);
        }
        output[2 * i] = toSample(left);
        output[2 * i + 1] = toSample(right);
        state.position += state.step;
    }
    if (i < frames) {
        std::fill(output.begin() + static_cast<std::ptrdiff_t>(2 * i), output.begin() + static_cast<std::ptrdiff_t>(2 * frames), 0);
        return false;
    }
    return state.position < static_cast<double>(state.totalFrames);
}

}  // namespace

PcmMixState startPcmMix(PcmClip clip, const PcmFormat& format, bool positional, std::uint32_t streamRate) {
    PcmMixState state;
    const std::uint32_t frameBytes = pcmFrameBytes(format);
    state.totalFrames = clip && frameBytes != 0 ? clip->size() / frameBytes : 0;
    state.clip = std::move(clip);
    state.format = format;
    state.positional = positional;
    state.step = streamRate == 0 ? 1.0 : static_cast<double>(format.sampleRate) / streamRate;
    return state;
}

bool mixPcmFrames(PcmMixState& state, const PcmMixControls& controls, std::span<std::int16_t> output) {
    if (state.totalFrames == 0 || !state.clip) {
        std::fill(output.begin(), output.end(), 0);
        return false;
    }
    return state.format.bitsPerSample == 16 ? mixFrames<16>(state, controls, output)
                                            : mixFrames<8>(state, controls, output);
}

PositionalGains positionalGains(double x, double y, bool occluded) {
    const double distance = std::sqrt(x * x + y * y);
    const double reference = std::max(distance, 0.01);
    const double pan = std::clamp(x / reference, -1.0, 1.0);
    const double gain = (occluded ? 0.3 : 1.0) / (0.16 * distance * distance + 1.0);
    PositionalGains gains;
    gains.left = static_cast<float>(gain * std::sqrt(0.5 * (1.0 - pan)));
    gains.right = static_cast<float>(gain * std::sqrt(0.5 * (1.0 + pan)));
    gains.behind = static_cast<float>(std::clamp(-y / reference, 0.0, 1.0));
    return gains;
}

}  // namespace tavrin
