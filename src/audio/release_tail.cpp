#include "audio/release_tail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>

#include "audio/audio_device.h"
#include "audio/render_stream.h"

namespace tavrin {
namespace {

// A tail is rendered in blocks of about 5 ms and ends after 5 ms of silence,
// so within 10 ms of falling silent.
constexpr std::uint32_t tailBlockMs = 5;
constexpr auto drainMargin = std::chrono::milliseconds(250);
// -90 dB of full scale: one step of a 16-bit sample.
constexpr float silentLevel = 1.0f / 32768.0f;

std::uint32_t framesOf(std::chrono::milliseconds time, std::uint32_t rate) {
    return static_cast<std::uint32_t>(std::uint64_t{rate} * static_cast<std::uint64_t>(time.count()) / 1000);
}

template <class Sample>
bool shape(Sample* samples, std::uint32_t frames, std::uint64_t first, const ReleaseFade& fade, Sample quiet) {
    bool silent = true;
    const std::uint64_t fadeStart = fade.limit - fade.fade;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint64_t frame = first + i;
        Sample* pair = samples + std::size_t{i} * 2;
        if (frame >= fadeStart) {
            const float gain = fade.gainAt(frame);
            for (int c = 0; c < 2; ++c) pair[c] = static_cast<Sample>(static_cast<float>(pair[c]) * gain);
        }
        for (int c = 0; c < 2; ++c) {
            if (pair[c] > quiet || pair[c] < -quiet) silent = false;
        }
    }
    return silent;
}

}  // namespace

float ReleaseFade::gainAt(std::uint64_t frame) const {
    if (frame >= limit) return 0.0f;
    const std::uint64_t fadeStart = limit - fade;
    if (frame < fadeStart) return 1.0f;
    const double through = static_cast<double>(frame - fadeStart) / static_cast<double>(fade);
    return static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * through));
}

SilenceRun::SilenceRun(std::uint32_t sampleRate) : needed_(std::max<std::uint32_t>(1, sampleRate * tailBlockMs / 1000)) {}

bool SilenceRun::add(bool silentBlock, std::uint32_t frames) {
    frames_ = silentBlock ? frames_ + std::min(frames, needed_) : 0;
    return frames_ >= needed_;
}

ReleaseFade releaseFadeFor(std::uint32_t sampleRate) {
    ReleaseFade fade;
    fade.limit = std::max<std::uint32_t>(1, framesOf(releaseTailLimit, sampleRate));
    fade.fade = std::min(fade.limit, std::max<std::uint32_t>(1, framesOf(releaseTailFade, sampleRate)));
    return fade;
}

bool shapeReleaseBlock(float* samples, std::uint32_t frames, std::uint64_t first, const ReleaseFade& fade) {
    return shape(samples, frames, first, fade, silentLevel);
}

bool shapeReleaseBlock(std::int16_t* samples, std::uint32_t frames, std::uint64_t first, const ReleaseFade& fade) {
    return shape(samples, frames, first, fade, std::int16_t{1});
}

bool playReleaseAndDrain(RenderStream& stream, const ReleaseRender& render, std::atomic<std::uint64_t>* dropouts) {
    AudioDevice& device = audioDevice();
    const std::uint32_t rate = std::max<std::uint32_t>(1, stream.sampleRate());
    const std::uint32_t frameBytes = streamFrameBytes(stream.sampleFormat());
    const bool isFloat = stream.sampleFormat() == StreamSampleFormat::float32;
    const ReleaseFade fade = releaseFadeFor(rate);
    const std::uint32_t block = std::max<std::uint32_t>(1, rate * tailBlockMs / 1000);
    const std::uint32_t bufferFrames = stream.bufferFrames();
    const auto timeOf = [rate](std::uint64_t frames) {
        return std::chrono::milliseconds(frames * 1000 / rate + 1);
    };
    const AudioDevice::Clock::time_point deadline =
        device.now() + releaseTailLimit + timeOf(bufferFrames) + timeOf(stream.periodFrames()) + drainMargin;

    std::uint64_t tailFrames = 0;  // rendered so far
    bool tailOver = false;
    SilenceRun silentRun(rate);
    std::uint32_t silenceLeft = std::max<std::uint32_t>(1, stream.periodFrames());
    for (;;) {
        const std::optional<std::uint32_t> padding = stream.padding();
        if (!padding) return false;
        if (silenceLeft == 0 && *padding == 0) return true;
        if (!tailOver && *padding == 0 && dropouts != nullptr) ++*dropouts;
        const std::uint32_t free = *padding >= bufferFrames ? 0 : bufferFrames - *padding;
        if (silenceLeft > 0 && free > 0) {
            auto* buffer = static_cast<std::uint8_t*>(stream.getBuffer(free));
            if (buffer == nullptr) return false;
            std::uint32_t written = 0;
            while (!tailOver && written < free) {
                const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    {std::uint64_t{block}, std::uint64_t{free - written}, fade.limit - tailFrames}));
                std::uint8_t* at = buffer + std::size_t{written} * frameBytes;
                render(at, n);
                const bool silent = isFloat ? shapeReleaseBlock(reinterpret_cast<float*>(at), n, tailFrames, fade)
                                            : shapeReleaseBlock(reinterpret_cast<std::int16_t*>(at), n, tailFrames, fade);
                tailFrames += n;
                written += n;
                tailOver = silentRun.add(silent, n) || tailFrames >= fade.limit;
            }
            const std::uint32_t zeros = free - written;
            std::memset(buffer + std::size_t{written} * frameBytes, 0, std::size_t{zeros} * frameBytes);
            silenceLeft -= std::min(silenceLeft, zeros);
            if (!stream.releaseBuffer(free, false)) return false;
        }
        const AudioDevice::Clock::time_point now = device.now();
        if (now >= deadline) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (stream.waitForBufferOrEvents({}, static_cast<std::uint32_t>(left), nullptr) == StreamWait::failed) {
            return false;
        }
    }
}

}  // namespace tavrin
