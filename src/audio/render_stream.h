#pragma once
// An audio render stream driven by its buffer event: the shared-mode WASAPI
// stream on Windows, a simulated device in tests. The worker that opened it
// uses it and releases it (the destructor stops it and frees everything).
//
// The frames queued in the device and not yet played are the padding; a
// worker refills `bufferFrames() - padding` frames at every buffer event.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

class AudioEvent;

enum class StreamSampleFormat {
    pcm16,    // signed 16-bit integers
    float32,  // IEEE floats
};

// Who asks: the music's streams live in a single-threaded COM apartment and
// report a failed open step on standard error; PCM and CD audio do neither.
enum class StreamPurpose {
    effects,
    music,
};

// What a player asks of a stream: always 2 channels, interleaved left, right.
struct StreamRequest {
    std::uint32_t sampleRate = 44100;
    StreamSampleFormat format = StreamSampleFormat::pcm16;
    StreamPurpose purpose = StreamPurpose::effects;
    // How much the player may queue ahead of the device; 0: one period.
    std::uint32_t bufferMilliseconds = 0;
};

enum class StreamWait {
    buffer,   // the device wants more frames
    stop,     // the stop event was set
    timeout,  // neither within the time
    failed,   // the wait itself failed
};

class RenderStream {
public:
    virtual ~RenderStream() = default;

    virtual std::uint32_t bufferFrames() const = 0;
    // Frames the device plays between two buffer events (its period).
    virtual std::uint32_t periodFrames() const = 0;
    // The rate the device accepted, which may differ from the one asked.
    virtual std::uint32_t sampleRate() const = 0;
    virtual StreamSampleFormat sampleFormat() const = 0;

    // Frames queued and not yet played; nothing when the device failed.
    virtual std::optional<std::uint32_t> padding() = 0;
    // Room for `frames` frames to write, null on failure. The frames count
    // from the stream's format and 2 channels.
    virtual void* getBuffer(std::uint32_t frames) = 0;
    // Queues what getBuffer gave; `silent` plays silence without reading it.
    virtual bool releaseBuffer(std::uint32_t frames, bool silent) = 0;

    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Drops what is queued (after a stop).
    virtual bool reset() = 0;

    // Waits for the buffer event or one of `events` (null entries are never
    // signalled). StreamWait::stop means one of the events, whose index goes
    // to `which`; the events win when the buffer event is signalled too.
    virtual StreamWait waitForBufferOrEvents(std::span<AudioEvent* const> events, std::uint32_t milliseconds,
                                             int* which) = 0;

    // Waits for the buffer event or, when `stop` is given, that event.
    StreamWait waitForBufferOrStop(AudioEvent* stop, std::uint32_t milliseconds) {
        return waitForBufferOrEvents(std::span<AudioEvent* const>(&stop, 1), milliseconds, nullptr);
    }

    // The system's code of the last failed call (an HRESULT on Windows).
    virtual std::uint32_t failureCode() const { return 0x80004005u; }
};

// The room for `frames` 16-bit stereo frames of a pcm16 stream, or null.
inline std::int16_t* getPcm16Buffer(RenderStream& stream, std::uint32_t frames) {
    return static_cast<std::int16_t*>(stream.getBuffer(frames));
}

// Bytes of one frame of the stream's format.
inline std::uint32_t streamFrameBytes(StreamSampleFormat format) {
    return format == StreamSampleFormat::float32 ? 8u : 4u;
}

}  // namespace tavrin
