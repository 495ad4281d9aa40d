#include "audio/redbook_player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "audio/audio_device.h"
#include "audio/music_mix.h"
#include "audio/ogg_track.h"
#include "audio/pcm_player_state.h"
#include "audio/render_stream.h"
#include "core/config.h"
#include "core/log.h"
#include "core/utf8_path.h"

namespace tavrin {
namespace {

constexpr std::uint32_t minimumStreamRate = 44100;
constexpr std::uint32_t waitSliceMs = 200;

void redbookWorker(OggTrack& track, std::uint32_t rate, const std::string& name, AudioEvent* stopEvent) {
    AudioDevice& device = audioDevice();
    const auto priority = device.raiseWorkerPriority();
    std::unique_ptr<RenderStream> stream =
        device.openStream({std::max(rate, minimumStreamRate), StreamSampleFormat::pcm16});
    if (!stream || stream->sampleFormat() != StreamSampleFormat::pcm16) {
        logFormatted("REDBOOK", "Cannot open audio endpoint for {}", name);
        pcmPlayer.redbookPlaying.store(false, std::memory_order_release);
        return;
    }

    OggPlayback playback(track, stream->sampleRate());
    const std::uint32_t bufferFrames = stream->bufferFrames();
    std::int16_t* first = getPcm16Buffer(*stream, bufferFrames);
    if (first != nullptr) playback.fillOggFrames(std::span<std::int16_t>(first, std::size_t{bufferFrames} * 2));
    if (first == nullptr || !stream->releaseBuffer(bufferFrames, false) || !stream->start()) {
        pcmPlayer.redbookPlaying.store(false, std::memory_order_release);
        return;
    }

    while (!pcmPlayer.redbookStopRequested.load(std::memory_order_acquire)) {
        const StreamWait wait = stream->waitForBufferOrStop(stopEvent, waitSliceMs);
        if (wait == StreamWait::stop || wait == StreamWait::failed) break;
        const std::optional<std::uint32_t> padding = stream->padding();
        if (!padding) break;
        if (!playback.more()) {
            if (*padding == 0) break;  // played out
            continue;
        }
        const std::uint32_t free = *padding >= bufferFrames ? 0 : bufferFrames - *padding;
        if (free == 0) continue;
        std::int16_t* buffer = getPcm16Buffer(*stream, free);
        if (buffer == nullptr) break;
        playback.fillOggFrames(std::span<std::int16_t>(buffer, std::size_t{free} * 2));
        if (!stream->releaseBuffer(free, false)) break;
    }

    pcmPlayer.redbookPlaying.store(false, std::memory_order_release);
    logFormatted("REDBOOK", "Ogg track ended: {}", name);
}

}  // namespace

bool playRedbookTrack(const std::filesystem::path& path) {
    stopRedbookTrack();
    const std::string name = pathToUtf8(path);
    if (!configBool("midiEnabled", true)) {
        logFormatted("REDBOOK", "Ogg playback disabled by music setting: {}", name);
        return false;
    }
    std::unique_ptr<OggByteSource> source = openFileByteSource(path);
    if (!source) {
        logFormatted("REDBOOK", "Ogg track not found: {}", name);
        return false;
    }
    Result<OggTrack> opened = OggTrack::open(std::move(source));
    if (!opened) {
        logFormatted("REDBOOK", "Invalid Ogg Vorbis track: {}", name);
        return false;
    }
    // Shared with the worker's body, which the thread library copies.
    auto track = std::make_shared<OggTrack>(std::move(opened).value());
    const OggStreamInfo info = track->info();
    if (!track->playable() || info.rate > std::int64_t{UINT32_MAX}) {
        logFormatted("REDBOOK", "Ogg track has no playable stream: {}", name);
        return false;
    }
    const auto rate = static_cast<std::uint32_t>(info.rate);

    AudioEvent* stopEvent = ensureStopEvent(pcmPlayer.redbookStopEvent);
    if (stopEvent != nullptr) stopEvent->reset();
    pcmPlayer.redbookStopRequested.store(false, std::memory_order_release);
    pcmPlayer.redbookPlaying.store(true, std::memory_order_release);

    try {
        startAudioWorker(pcmPlayer.redbookWorker, "redbook",
                         [track = std::move(track), rate, name, stopEvent] {
                             redbookWorker(*track, rate, name, stopEvent);
                         });
    } catch (const std::exception&) {
        pcmPlayer.redbookPlaying.store(false, std::memory_order_release);
        logFormatted("REDBOOK", "Cannot start Ogg playback worker: {}", name);
        return false;
    }

    logFormatted("REDBOOK", "Playing {} ({} Hz, {} channels); effective music volume={}%, VDX dialogue duck enabled",
                 name, info.rate, info.channels, std::lround(effectiveMusicVolume() * 100.0));
    return true;
}

void stopRedbookTrack() {
    pcmPlayer.redbookStopRequested.store(true, std::memory_order_release);
    if (AudioEvent* event = ensureStopEvent(pcmPlayer.redbookStopEvent)) event->set();
    if (pcmPlayer.redbookWorker.joinable()) joinAudioWorker(pcmPlayer.redbookWorker, audioJoinLimitMs, "redbook");
    pcmPlayer.redbookPlaying.store(false, std::memory_order_release);
}

bool isRedbookPlaying() { return pcmPlayer.redbookPlaying.load(std::memory_order_acquire); }

}  // namespace tavrin
