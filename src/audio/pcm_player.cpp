#include "audio/pcm_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <vector>

#include "audio/audio_device.h"
#include "audio/music_mix.h"
#include "audio/redbook_player.h"
#include "audio/render_stream.h"
#include "core/config.h"
#include "core/log.h"

namespace tavrin {

namespace {

constexpr std::uint32_t minimumStreamRate = 44100;
constexpr std::uint32_t waitSliceMs = 200;
constexpr auto startWaitLimit = std::chrono::milliseconds(500);
constexpr auto drainMargin = std::chrono::milliseconds(250);

// Frees a caller waiting for the start. The flag is set under the mutex: set
// outside it, it could land between the waiter's check and its sleep, and the
// waiter would sleep the whole limit.
void markStarted() {
    {
        std::lock_guard lock(pcmPlayer.startMutex);
        pcmPlayer.pcmStarted.store(true, std::memory_order_release);
    }
    pcmPlayer.startCondition.notify_one();
}

// Fills `frames` frames of the stream's buffer from the clip, or with silence
// while paused (the clip's position holds still). True when the clip ended
// inside this buffer; `more` says whether any of it is left.
bool fillPcmBuffer(std::int16_t* buffer, std::uint32_t frames, PcmMixState& state, bool& more) {
    if (pcmPlayer.pcmPaused.load(std::memory_order_acquire)) {
        std::memset(buffer, 0, std::size_t{frames} * 4);
        return false;
    }
    more = mixPcmFrames(state, pcmPlayer.mix, std::span<std::int16_t>(buffer, std::size_t{frames} * 2));
    return !more;
}

void pcmWorker(PcmClip clip, PcmFormat format, bool positional, AudioEvent* stopEvent) {
    AudioDevice& device = audioDevice();
    const auto priority = device.raiseWorkerPriority();
    std::unique_ptr<RenderStream> stream =
        device.openStream({std::max(format.sampleRate, minimumStreamRate), StreamSampleFormat::pcm16});
    if (!stream || stream->sampleFormat() != StreamSampleFormat::pcm16 || pcmFrameBytes(format) == 0) {
        pcmPlayer.playing.store(false, std::memory_order_release);
        markStarted();
        return;
    }

    PcmMixState state = startPcmMix(std::move(clip), format, positional, stream->sampleRate());
    bool more = state.position < static_cast<double>(state.totalFrames);

    const std::uint32_t bufferFrames = stream->bufferFrames();
    std::int16_t* first = getPcm16Buffer(*stream, bufferFrames);
    if (first != nullptr) fillPcmBuffer(first, bufferFrames, state, more);
    if (first == nullptr || !stream->releaseBuffer(bufferFrames, false)) {
        pcmPlayer.playing.store(false, std::memory_order_release);
        markStarted();
        return;
    }

    setDialogueDuck(true);
    const bool started = stream->start();
    markStarted();
    if (!started) {
        setDialogueDuck(false);
        pcmPlayer.playing.store(false, std::memory_order_release);
        return;
    }

    const auto drainTime =
        std::chrono::milliseconds(std::uint64_t{bufferFrames} * 1000 / stream->sampleRate()) + drainMargin;
    auto drainDeadline = device.now() + drainTime;
    while (!pcmPlayer.pcmStopRequested.load(std::memory_order_acquire)) {
        const StreamWait wait = stream->waitForBufferOrStop(stopEvent, waitSliceMs);
        if (wait == StreamWait::stop || wait == StreamWait::failed) break;
        const std::optional<std::uint32_t> padding = stream->padding();
        if (!padding) break;
        if (!more) {
            if (*padding == 0 || device.now() >= drainDeadline) break;
            continue;
        }
        const std::uint32_t free = *padding >= bufferFrames ? 0 : bufferFrames - *padding;
        if (free == 0) continue;
        std::int16_t* buffer = getPcm16Buffer(*stream, free);
        if (buffer == nullptr) break;
        if (fillPcmBuffer(buffer, free, state, more)) drainDeadline = device.now() + drainTime;
        if (!stream->releaseBuffer(free, false)) break;
    }

    pcmPlayer.playing.store(false, std::memory_order_release);
    setDialogueDuck(false);
    stream.reset();
}

bool workerRunning(const AudioWorker& worker) { return worker.joinable(); }

}  // namespace

void startPcmPlayback(PcmClip clip, const PcmFormat& format, bool positional, bool wait) {
    const bool enabled = configBool("pcmEnabled", true);
    const std::int64_t volume = configInt("pcmVolume", 100);
    if (!enabled || !clip || clip->empty()) {
        logFormatted("AUDIO", "PCM play ignored enabled={} bytes={}", enabled, clip ? clip->size() : 0);
        return;
    }
    logFormatted("AUDIO", "PCM play bytes={} rate={} channels={} bits={} volume={}", clip->size(), format.sampleRate,
                 format.channels, format.bitsPerSample, volume);
    if (pcmPlayer.playing.load(std::memory_order_acquire) || workerRunning(pcmPlayer.pcmWorker)) stopPcm();

    pcmPlayer.mix.pcmGain.store(static_cast<float>(std::clamp(static_cast<double>(volume) / 100.0, 0.0, 1.0)),
                                std::memory_order_relaxed);
    pcmPlayer.pcmStopRequested.store(false, std::memory_order_release);
    pcmPlayer.pcmPaused.store(false, std::memory_order_release);
    pcmPlayer.pcmStarted.store(false, std::memory_order_release);
    pcmPlayer.playing.store(true, std::memory_order_release);

    AudioEvent* stopEvent = ensureStopEvent(pcmPlayer.pcmStopEvent);
    if (stopEvent != nullptr) stopEvent->reset();

    try {
        startAudioWorker(pcmPlayer.pcmWorker, "pcm",
                         [clip = std::move(clip), format, positional, stopEvent]() mutable {
                             pcmWorker(std::move(clip), format, positional, stopEvent);
                         });
    } catch (const std::exception& error) {
        // Nothing plays: the flag must not claim otherwise.
        pcmPlayer.playing.store(false, std::memory_order_release);
        logFormatted("AUDIO", "Cannot start PCM playback worker: {}", error.what());
        return;
    }

    if (wait && !positional) {
        std::unique_lock lock(pcmPlayer.startMutex);
        pcmPlayer.startCondition.wait_for(lock, startWaitLimit,
                                          [] { return pcmPlayer.pcmStarted.load(std::memory_order_acquire); });
    }
}

namespace {

PcmClip copyClip(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

}  // namespace

void playPcmEffect(PcmClip clip) { startPcmPlayback(std::move(clip), PcmFormat{}, false, false); }

void playPcmEffectAt(PcmClip clip) { startPcmPlayback(std::move(clip), PcmFormat{}, true, true); }

void playPcmCopy(std::span<const std::uint8_t> bytes) {
    startPcmPlayback(copyClip(bytes), pcmFormatFromConfig(), false, true);
}

void playPcm(PcmClip clip) { startPcmPlayback(std::move(clip), pcmFormatFromConfig(), false, true); }

void playPcmWithFormat(PcmClip clip, const PcmFormat& format) {
    startPcmPlayback(std::move(clip), format, false, true);
}

void setPcmPosition(double x, double y, bool occluded) {
    const PositionalGains gains = positionalGains(x, y, occluded);
    pcmPlayer.mix.gainLeft.store(gains.left, std::memory_order_relaxed);
    pcmPlayer.mix.gainRight.store(gains.right, std::memory_order_relaxed);
    pcmPlayer.mix.behindFactor.store(gains.behind, std::memory_order_relaxed);
}

void applyPcmSettings() {
    const std::int64_t volume = std::clamp<std::int64_t>(configInt("pcmVolume", 100), 0, 100);
    pcmPlayer.mix.pcmGain.store(static_cast<float>(volume) / 100.0f, std::memory_order_relaxed);
    if (!configBool("pcmEnabled", true) &&
        (pcmPlayer.playing.load(std::memory_order_acquire) || workerRunning(pcmPlayer.pcmWorker))) {
        stopPcm();
    }
}

void stopPcm() {
    if (!pcmPlayer.playing.load(std::memory_order_acquire) && !workerRunning(pcmPlayer.pcmWorker)) return;
    appendLog("AUDIO", "PCM stop");
    pcmPlayer.pcmStopRequested.store(true, std::memory_order_release);
    if (AudioEvent* event = ensureStopEvent(pcmPlayer.pcmStopEvent)) event->set();
    pcmPlayer.playing.store(false, std::memory_order_release);
    joinAudioWorker(pcmPlayer.pcmWorker, audioJoinLimitMs, "pcm");
    setDialogueDuck(false);
}

void pausePcm() {
    appendLog("AUDIO", "PCM pause");
    pcmPlayer.pcmPaused.store(true, std::memory_order_release);
}

void resumePcm() {
    appendLog("AUDIO", "PCM resume");
    pcmPlayer.pcmPaused.store(false, std::memory_order_release);
}

bool isPcmPlaying() { return pcmPlayer.playing.load(std::memory_order_acquire); }

void signalAudioStop() {
    pcmPlayer.pcmStopRequested.store(true, std::memory_order_release);
    pcmPlayer.redbookStopRequested.store(true, std::memory_order_release);
    if (AudioEvent* event = ensureStopEvent(pcmPlayer.pcmStopEvent)) event->set();
    if (AudioEvent* event = ensureStopEvent(pcmPlayer.redbookStopEvent)) event->set();
}

void shutdownAudio() {
    stopRedbookTrack();
    stopPcm();
    pcmPlayer.pcmStopEvent.reset();
    pcmPlayer.redbookStopEvent.reset();
}

}  // namespace tavrin
