#include "audio/pcm_format.h"

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/json_numbers.h"

namespace tavrin {
namespace {

// A configuration number read as configInt reads one: truncated toward zero,
// saturated beyond the signed range.
std::optional<std::int64_t> integerValue(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    return jsonSaturatedInteger<std::int64_t>(*found);
}

}  // namespace

PcmFormat pcmFormatFromConfig() {
    PcmFormat format;
    if (!appConfig.is_object()) return format;
    const auto state = appConfig.find("gameState");
    if (state == appConfig.end() || !state->is_object()) return format;
    const auto audio = state->find("audio");
    if (audio == state->end() || !audio->is_object()) return format;

    // The rate field holds 32 bits: a larger value would wrap (2^32 to 0, a
    // clip that never advances), so it is taken only up to that bound.
    if (const auto rate = integerValue(*audio, "pcmSampleRate");
        rate && *rate > 0 && *rate <= std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
        format.sampleRate = static_cast<std::uint32_t>(*rate);
    }
    if (const auto channels = integerValue(*audio, "pcmChannels"); channels && (*channels == 1 || *channels == 2)) {
        format.channels = static_cast<std::uint16_t>(*channels);
    }
    if (const auto bits = integerValue(*audio, "pcmBitsPerSample"); bits && (*bits == 8 || *bits == 16)) {
        format.bitsPerSample = static_cast<std::uint16_t>(*bits);
    }
    return format;
}

double pcmDurationSeconds(std::uint64_t bytes, const PcmFormat& format) {
    const std::uint32_t frameBytes = pcmFrameBytes(format);
    if (format.sampleRate == 0 || frameBytes == 0) return 0.0;
    return static_cast<double>(bytes / frameBytes) / format.sampleRate;
}

double pcmBytesToSeconds(std::uint64_t bytes) { return pcmDurationSeconds(bytes, pcmFormatFromConfig()); }

}  // namespace tavrin
