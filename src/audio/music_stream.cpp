#include "audio/music_stream.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "audio/audio_device.h"
#include "audio/midi_track.h"
#include "audio/music_mix.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/soundfont/soundfont.h"

namespace tavrin {
namespace {

constexpr float oplGain = 6.0f;

void scaleOplSamples(std::int16_t* buffer, std::size_t count) {
    const float gain = oplGain * effectiveMusicVolume();
    for (std::size_t i = 0; i < count; ++i) {
        const float scaled = std::clamp(static_cast<float>(buffer[i]) * gain, -32768.0f, 32767.0f);
        buffer[i] = static_cast<std::int16_t>(scaled);
    }
}

}  // namespace

std::unique_ptr<RenderStream> openMusicStream(StreamSampleFormat format, bool start) {
    std::unique_ptr<RenderStream> stream =
        audioDevice().openStream({musicStreamRate, format, StreamPurpose::music, musicBufferMs});
    if (!stream) return nullptr;
    if (start && !stream->start()) {
        printMusicLine(fmt::format("ERROR: Audio client Start failed, hr={:#x}", stream->failureCode()).c_str());
        return nullptr;
    }
    return stream;
}

int renderOplSamples(OplMidiPlayer& player, std::int16_t* buffer, std::uint32_t frames) {
    const std::size_t samples = std::size_t{frames} * 2;
    const int produced = player.play(static_cast<int>(samples), buffer);
    if (produced <= 0) {
        std::memset(buffer, 0, samples * sizeof(std::int16_t));
        return produced;
    }
    const auto count = std::min(static_cast<std::size_t>(produced), samples);
    std::memset(buffer + count, 0, (samples - count) * sizeof(std::int16_t));
    scaleOplSamples(buffer, count);
    return produced;
}

void renderOplRelease(OplMidiPlayer& player, std::int16_t* buffer, std::uint32_t frames) {
    player.renderRelease(buffer, frames);
    scaleOplSamples(buffer, std::size_t{frames} * 2);
}

void renderSoundFontScaled(SoundFont& soundFont, float* buffer, std::uint32_t frames, float gain) {
    soundFont.renderFloat(buffer, static_cast<int>(frames), false);
    const std::size_t samples = std::size_t{frames} * 2;
    for (std::size_t i = 0; i < samples; ++i) buffer[i] *= gain;
}

}  // namespace tavrin
