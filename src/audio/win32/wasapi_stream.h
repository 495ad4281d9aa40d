#pragma once
// The shared-mode, event-driven WASAPI render stream on the default render
// endpoint (multimedia role), with its release. Owned and used by the one
// thread that opened it (COM is initialised on that thread).

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>

#include "audio/render_stream.h"

namespace tavrin {

// The rate asked when a device refuses the first one.
inline constexpr std::uint32_t wasapiFallbackRate = 48000;

enum class ComApartment {
    multithreaded,   // PCM and CD-audio workers; a thread already in another apartment goes on in it
    singleThreaded,  // the music's streams
};

struct WasapiStreamOptions {
    std::uint32_t sampleRate = 44100;
    StreamSampleFormat format = StreamSampleFormat::pcm16;
    ComApartment apartment = ComApartment::multithreaded;
    // The buffer asked for; 0 (or less than a period): one default period.
    std::uint32_t bufferMilliseconds = 0;
};

// The step of an open that failed, with the system's code, for the log.
enum class WasapiOpenStep {
    none,
    comInitialise,
    createEnumerator,
    defaultEndpoint,
    activateClient,
    devicePeriod,
    initialiseClient,
    createEvent,
    setEventHandle,
    renderClient,
    bufferSize,
};

class WasapiStream final : public RenderStream {
public:
    WasapiStream() = default;
    WasapiStream(const WasapiStream&) = delete;
    WasapiStream& operator=(const WasapiStream&) = delete;
    ~WasapiStream() override;

    std::uint32_t bufferFrames() const override { return bufferFrameCount; }
    std::uint32_t periodFrames() const override { return periodFrameCount; }
    std::uint32_t sampleRate() const override { return rate; }
    StreamSampleFormat sampleFormat() const override { return format; }
    std::optional<std::uint32_t> padding() override;
    void* getBuffer(std::uint32_t frames) override;
    bool releaseBuffer(std::uint32_t frames, bool silent) override;
    bool start() override;
    bool stop() override;
    bool reset() override;
    StreamWait waitForBufferOrEvents(std::span<AudioEvent* const> events, std::uint32_t milliseconds,
                                     int* which) override;
    std::uint32_t failureCode() const override { return static_cast<std::uint32_t>(failure); }

    Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator;
    Microsoft::WRL::ComPtr<IMMDevice> device;
    Microsoft::WRL::ComPtr<IAudioClient> client;
    Microsoft::WRL::ComPtr<IAudioRenderClient> renderClient;
    HANDLE bufferEvent = nullptr;  // auto-reset
    std::uint32_t bufferFrameCount = 0;
    std::uint32_t periodFrameCount = 0;  // the device's default period
    std::uint32_t rate = 0;
    StreamSampleFormat format = StreamSampleFormat::pcm16;
    bool comInitialised = false;   // this thread must uninitialise COM
    bool deviceConverts = false;   // accepted only with the device's own conversion
    WasapiOpenStep failedStep = WasapiOpenStep::none;
    HRESULT failure = S_OK;
};

// The PCM and CD-audio open: 16-bit stereo at `rate`, else 48000 Hz.
bool openWasapiStream(WasapiStream& stream, std::uint32_t rate);
// Any format and apartment. On failure the stream holds what was acquired;
// its release (or destruction) frees it.
bool openWasapiStream(WasapiStream& stream, const WasapiStreamOptions& options);

// Gives a new audio client on the endpoint for each call.
using AudioClientActivator = std::function<HRESULT(IAudioClient** client)>;

// The open after the endpoint: asks for the format at the rate, then at
// 48000 Hz; a device that takes neither (shared mode only promises its own
// mix format: a device mixing at 96 kHz or with six channels refuses 16-bit
// stereo) is asked again for both with the device converting the format and
// rate. Each request gets a new client. Then the buffer event, the render
// client and the buffer size.
bool initialiseWasapiClient(WasapiStream& stream, const AudioClientActivator& activate,
                            const WasapiStreamOptions& options);

// Stops the client, closes the event, releases the COM objects and
// uninitialises COM when the open initialised it. Safe to call twice.
void releaseWasapiStream(WasapiStream& stream);

// The music's line for the step of an open that failed ("ERROR: ... failed,
// hr=0x88890008"), or "" when none failed.
std::string musicStreamOpenError(const WasapiStream& stream);
// The music's line for a client that did not start.
std::string musicStreamStartError(HRESULT result);

// The stream format asked for: 2 channels, interleaved.
WAVEFORMATEX wasapiFormat(StreamSampleFormat format, std::uint32_t rate);

}  // namespace tavrin
