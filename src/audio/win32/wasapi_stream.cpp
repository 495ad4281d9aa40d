#include "audio/win32/wasapi_stream.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include <fmt/format.h>

#include "audio/audio_event.h"
#include "audio/audio_worker.h"

namespace tavrin {
namespace {

bool fail(WasapiStream& stream, WasapiOpenStep step, HRESULT result) {
    stream.failedStep = step;
    stream.failure = result;
    return false;
}

std::string failedCall(const char* call, HRESULT result) {
    return fmt::format("ERROR: {} failed, hr={:#x}", call, static_cast<std::uint32_t>(result));
}

}  // namespace

std::string musicStreamOpenError(const WasapiStream& stream) {
    switch (stream.failedStep) {
    case WasapiOpenStep::none: return "";
    case WasapiOpenStep::comInitialise: return failedCall("CoInitialize", stream.failure);
    case WasapiOpenStep::createEnumerator: return failedCall("CoCreateInstance", stream.failure);
    case WasapiOpenStep::defaultEndpoint: return failedCall("GetDefaultAudioEndpoint", stream.failure);
    case WasapiOpenStep::activateClient: return failedCall("Activate audio client", stream.failure);
    case WasapiOpenStep::devicePeriod: return failedCall("GetDevicePeriod", stream.failure);
    case WasapiOpenStep::initialiseClient: return failedCall("Audio client Initialize", stream.failure);
    case WasapiOpenStep::createEvent: return "ERROR: Failed to create WASAPI buffer event";
    case WasapiOpenStep::setEventHandle: return failedCall("SetEventHandle", stream.failure);
    case WasapiOpenStep::renderClient: return failedCall("GetService for IAudioRenderClient", stream.failure);
    case WasapiOpenStep::bufferSize: return failedCall("GetBufferSize", stream.failure);
    }
    return "";
}

std::string musicStreamStartError(HRESULT result) { return failedCall("Audio client Start", result); }

WAVEFORMATEX wasapiFormat(StreamSampleFormat format, std::uint32_t rate) {
    WAVEFORMATEX wave{};
    const bool isFloat = format == StreamSampleFormat::float32;
    wave.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = isFloat ? 32 : 16;
    wave.nBlockAlign = static_cast<WORD>(wave.nChannels * wave.wBitsPerSample / 8);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    wave.cbSize = 0;
    return wave;
}

bool initialiseWasapiClient(WasapiStream& stream, const AudioClientActivator& activate,
                            const WasapiStreamOptions& options) {
    constexpr DWORD deviceConversion = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    struct Request {
        std::uint32_t rate;
        DWORD conversion;
    };
    Request requests[4];
    int count = 0;
    // A rate from a setting or a track's header whose bytes per second do not
    // fit the format's 32 bits is not asked for: the format would carry a
    // wrapped byte rate. The fallback rate is.
    const WAVEFORMATEX asked = wasapiFormat(options.format, 1);
    const bool askable = std::uint64_t{options.sampleRate} * asked.nBlockAlign <= UINT32_MAX;
    for (const DWORD conversion : {DWORD{0}, deviceConversion}) {
        if (askable) requests[count++] = {options.sampleRate, conversion};
        if (!askable || options.sampleRate != wasapiFallbackRate) requests[count++] = {wasapiFallbackRate, conversion};
    }

    HRESULT result = E_FAIL;
    bool accepted = false;
    REFERENCE_TIME acceptedPeriod = 0;
    for (int i = 0; i < count && !accepted; ++i) {
        // A client whose Initialize failed is not asked again: each request
        // gets a new one.
        stream.client.Reset();
        result = activate(stream.client.GetAddressOf());
        noteAudioWorkerProgress();
        if (FAILED(result) || !stream.client) return fail(stream, WasapiOpenStep::activateClient, result);
        REFERENCE_TIME period = 0;
        result = stream.client->GetDevicePeriod(&period, nullptr);
        if (FAILED(result)) return fail(stream, WasapiOpenStep::devicePeriod, result);
        if (period < 1) period = 100000;  // 10 ms
        // An event-driven shared stream still wakes its owner every period;
        // a longer buffer only lets the owner run further ahead.
        const REFERENCE_TIME duration = std::max<REFERENCE_TIME>(period, REFERENCE_TIME{options.bufferMilliseconds} * 10000);
        const WAVEFORMATEX wave = wasapiFormat(options.format, requests[i].rate);
        result = stream.client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                           AUDCLNT_STREAMFLAGS_EVENTCALLBACK | requests[i].conversion, duration, 0,
                                           &wave, nullptr);
        noteAudioWorkerProgress();
        if (SUCCEEDED(result)) {
            acceptedPeriod = period;
            stream.rate = requests[i].rate;
            stream.deviceConverts = requests[i].conversion != 0;
            accepted = true;
        }
    }
    if (!accepted) return fail(stream, WasapiOpenStep::initialiseClient, result);
    stream.format = options.format;

    stream.bufferEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (stream.bufferEvent == nullptr) {
        return fail(stream, WasapiOpenStep::createEvent, HRESULT_FROM_WIN32(GetLastError()));
    }
    result = stream.client->SetEventHandle(stream.bufferEvent);
    if (FAILED(result)) return fail(stream, WasapiOpenStep::setEventHandle, result);
    result = stream.client->GetService(__uuidof(IAudioRenderClient),
                                       reinterpret_cast<void**>(stream.renderClient.GetAddressOf()));
    if (FAILED(result)) return fail(stream, WasapiOpenStep::renderClient, result);
    UINT32 frames = 0;
    result = stream.client->GetBufferSize(&frames);
    if (FAILED(result)) return fail(stream, WasapiOpenStep::bufferSize, result);
    stream.bufferFrameCount = frames;
    stream.periodFrameCount = static_cast<std::uint32_t>((acceptedPeriod * stream.rate + 9'999'999) / 10'000'000);
    return true;
}

bool openWasapiStream(WasapiStream& stream, const WasapiStreamOptions& options) {
    // Each step notes the worker's progress: on a busy machine an open
    // takes seconds, and a stop asked for meanwhile waits for it.
    HRESULT result = options.apartment == ComApartment::multithreaded ? CoInitializeEx(nullptr, COINIT_MULTITHREADED)
                                                                      : CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    noteAudioWorkerProgress();
    if (SUCCEEDED(result)) {
        stream.comInitialised = true;
    } else if (result != RPC_E_CHANGED_MODE) {
        return fail(stream, WasapiOpenStep::comInitialise, result);
    }
    result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(stream.enumerator.GetAddressOf()));
    noteAudioWorkerProgress();
    if (FAILED(result)) return fail(stream, WasapiOpenStep::createEnumerator, result);
    result = stream.enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, stream.device.GetAddressOf());
    noteAudioWorkerProgress();
    if (FAILED(result)) return fail(stream, WasapiOpenStep::defaultEndpoint, result);
    IMMDevice* device = stream.device.Get();
    return initialiseWasapiClient(
        stream,
        [device](IAudioClient** client) {
            return device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client));
        },
        options);
}

bool openWasapiStream(WasapiStream& stream, std::uint32_t rate) {
    WasapiStreamOptions options;
    options.sampleRate = rate;
    return openWasapiStream(stream, options);
}

void releaseWasapiStream(WasapiStream& stream) {
    if (stream.client) stream.client->Stop();
    noteAudioWorkerProgress();
    if (stream.bufferEvent != nullptr) CloseHandle(stream.bufferEvent);
    stream.bufferEvent = nullptr;
    stream.renderClient.Reset();
    stream.client.Reset();
    noteAudioWorkerProgress();
    stream.device.Reset();
    stream.enumerator.Reset();
    noteAudioWorkerProgress();
    if (stream.comInitialised) CoUninitialize();
    stream.comInitialised = false;
    stream.bufferFrameCount = 0;
    stream.periodFrameCount = 0;
}

WasapiStream::~WasapiStream() { releaseWasapiStream(*this); }

std::optional<std::uint32_t> WasapiStream::padding() {
    UINT32 queued = 0;
    if (!client || FAILED(client->GetCurrentPadding(&queued))) return std::nullopt;
    return queued;
}

void* WasapiStream::getBuffer(std::uint32_t frames) {
    BYTE* data = nullptr;
    if (!renderClient || FAILED(renderClient->GetBuffer(frames, &data))) return nullptr;
    return data;
}

bool WasapiStream::releaseBuffer(std::uint32_t frames, bool silent) {
    return renderClient && SUCCEEDED(renderClient->ReleaseBuffer(frames, silent ? AUDCLNT_BUFFERFLAGS_SILENT : 0));
}

bool WasapiStream::start() {
    if (!client) return false;
    const HRESULT result = client->Start();
    if (FAILED(result)) failure = result;
    return SUCCEEDED(result);
}
bool WasapiStream::stop() { return client && SUCCEEDED(client->Stop()); }
bool WasapiStream::reset() { return client && SUCCEEDED(client->Reset()); }

StreamWait WasapiStream::waitForBufferOrEvents(std::span<AudioEvent* const> events, std::uint32_t milliseconds,
                                               int* which) {
    // The events first: a stop or a new request is seen before more sound
    // is asked for.
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    int indices[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    for (std::size_t i = 0; i < events.size() && count + 1 < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (events[i] == nullptr || events[i]->nativeHandle() == nullptr) continue;
        handles[count] = static_cast<HANDLE>(events[i]->nativeHandle());
        indices[count] = static_cast<int>(i);
        ++count;
    }
    handles[count] = bufferEvent;
    const DWORD result = WaitForMultipleObjects(count + 1, handles, FALSE, milliseconds);
    noteAudioWorkerProgress();
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) {
        if (which != nullptr) *which = indices[result - WAIT_OBJECT_0];
        return StreamWait::stop;
    }
    if (result == WAIT_OBJECT_0 + count) return StreamWait::buffer;
    if (result == WAIT_TIMEOUT) return StreamWait::timeout;
    return StreamWait::failed;
}

}  // namespace tavrin
