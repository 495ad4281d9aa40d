// The WASAPI stream's open on a simulated audio client that, like a device
// mixing at 96 kHz with six channels, refuses 16-bit stereo unless the device
// converts; and the real endpoint of the Wine bench.

#include <windows.h>
#include <audioclient.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_event.h"
#include "audio/win32/wasapi_stream.h"

namespace tavrin {
namespace {

struct InitialiseCall {
    DWORD flags;
    REFERENCE_TIME duration;
    WAVEFORMATEX format;
};

// What the simulated device saw, across the clients it handed out.
struct FakeDeviceLog {
    std::vector<InitialiseCall> calls;
    int clientsAlive = 0;
    HANDLE eventHandle = nullptr;
};

// The IUnknown part of a simulated COM object of interface Interface: it
// starts with one reference and deletes itself with the last.
template <class Interface>
class FakeComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~FakeComObject() = default;

private:
    ULONG references_ = 1;
};

class FakeRenderClient final : public FakeComObject<IAudioRenderClient> {
public:
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
        buffer_.assign(std::size_t{frames} * 4, 0);
        *data = buffer_.data();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32, DWORD) override { return S_OK; }

private:
    std::vector<BYTE> buffer_;
};

class FakeAudioClient final : public FakeComObject<IAudioClient> {
public:
    FakeAudioClient(FakeDeviceLog& log, DWORD mixRate, WORD mixChannels, bool converts = true)
        : log_(log), mixRate_(mixRate), mixChannels_(mixChannels), converts_(converts) {
        ++log_.clientsAlive;
    }
    ~FakeAudioClient() override { --log_.clientsAlive; }

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration, REFERENCE_TIME,
                                         const WAVEFORMATEX* format, LPCGUID) override {
        if (initialised_) return AUDCLNT_E_ALREADY_INITIALIZED;
        log_.calls.push_back({flags, duration, *format});
        if (mode != AUDCLNT_SHAREMODE_SHARED) return E_INVALIDARG;
        const bool mixFormat = format->nSamplesPerSec == mixRate_ && format->nChannels == mixChannels_;
        const bool converts = converts_ && (flags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM) != 0;
        if (!mixFormat && !converts) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        initialised_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        if (!initialised_) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = 480;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override {
        *latency = 100000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* padding) override {
        *padding = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override {
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* period, REFERENCE_TIME* minimum) override {
        if (period != nullptr) *period = 100000;
        if (minimum != nullptr) *minimum = 30000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override { return initialised_ ? S_OK : AUDCLNT_E_NOT_INITIALIZED; }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override {
        if (!initialised_) return AUDCLNT_E_NOT_INITIALIZED;
        log_.eventHandle = event;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** out) override {
        if (!initialised_) return AUDCLNT_E_NOT_INITIALIZED;
        if (riid != __uuidof(IAudioRenderClient)) return E_NOINTERFACE;
        *out = new FakeRenderClient();
        return S_OK;
    }

private:
    FakeDeviceLog& log_;
    const DWORD mixRate_;
    const WORD mixChannels_;
    const bool converts_;
    bool initialised_ = false;
};

AudioClientActivator fakeDevice(FakeDeviceLog& log, DWORD mixRate, WORD mixChannels) {
    return [&log, mixRate, mixChannels](IAudioClient** client) {
        *client = new FakeAudioClient(log, mixRate, mixChannels);
        return S_OK;
    };
}

constexpr DWORD deviceConversion = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

TEST(WasapiStreamOpen, ADeviceMixingAt96kHzWithSixChannelsOpensWithConversion) {
    FakeDeviceLog log;
    {
        WasapiStream stream;
        ASSERT_TRUE(initialiseWasapiClient(stream, fakeDevice(log, 96000, 6), {44100}));
        EXPECT_EQ(stream.rate, 44100u);
        EXPECT_TRUE(stream.deviceConverts);
        EXPECT_EQ(stream.bufferFrames(), 480u);
        EXPECT_NE(stream.bufferEvent, nullptr);
        EXPECT_EQ(log.eventHandle, stream.bufferEvent);

        // 44100 and 48000 as asked, then both again with the device converting.
        ASSERT_EQ(log.calls.size(), 3u);
        const DWORD rates[] = {44100, 48000, 44100};
        for (std::size_t i = 0; i < 3; ++i) {
            const InitialiseCall& call = log.calls[i];
            EXPECT_EQ(call.format.nSamplesPerSec, rates[i]) << i;
            EXPECT_EQ(call.format.wFormatTag, WAVE_FORMAT_PCM) << i;
            EXPECT_EQ(call.format.nChannels, 2) << i;
            EXPECT_EQ(call.format.wBitsPerSample, 16) << i;
            EXPECT_EQ(call.format.nBlockAlign, 4) << i;
            EXPECT_EQ(call.format.nAvgBytesPerSec, rates[i] * 4) << i;
            EXPECT_EQ(call.duration, 100000) << "one default period, " << i;
            EXPECT_NE(call.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0u) << i;
            EXPECT_EQ(call.flags & deviceConversion, i < 2 ? 0u : deviceConversion) << i;
        }
        EXPECT_EQ(log.clientsAlive, 1) << "refused clients are released";

        // The stream works as a render stream.
        EXPECT_NE(stream.getBuffer(480), nullptr);
        EXPECT_TRUE(stream.releaseBuffer(480, false));
        EXPECT_EQ(stream.padding(), std::optional<std::uint32_t>(0));
        EXPECT_TRUE(stream.start());
    }
    EXPECT_EQ(log.clientsAlive, 0) << "the release frees the client";
}

TEST(WasapiStreamOpen, TheFallbackRateComesBeforeConversion) {
    FakeDeviceLog log;
    WasapiStream stream;
    ASSERT_TRUE(initialiseWasapiClient(stream, fakeDevice(log, 48000, 2), {22050}));
    EXPECT_EQ(stream.rate, 48000u);
    EXPECT_FALSE(stream.deviceConverts);
    EXPECT_EQ(log.calls.size(), 2u);

    FakeDeviceLog floatLog;
    WasapiStream floatStream;
    ASSERT_TRUE(initialiseWasapiClient(floatStream, fakeDevice(floatLog, 44100, 2),
                                       {44100, StreamSampleFormat::float32}));
    ASSERT_EQ(floatLog.calls.size(), 1u);
    EXPECT_EQ(floatLog.calls[0].format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_EQ(floatLog.calls[0].format.nBlockAlign, 8);
    EXPECT_EQ(floatStream.sampleFormat(), StreamSampleFormat::float32);
}

TEST(WasapiStreamOpen, ARateWhoseByteRateOverflowsThirtyTwoBitsIsNotAskedFor) {
    // 2^30 frames a second of 16-bit stereo is 2^32 bytes: the format cannot
    // carry it, so only the fallback rate is asked for, and every format asked
    // for carries its true byte rate.
    for (const auto& [rate, format] : {std::pair{1073741824u, StreamSampleFormat::pcm16},
                                       std::pair{4294967295u, StreamSampleFormat::pcm16},
                                       std::pair{536870912u, StreamSampleFormat::float32}}) {
        FakeDeviceLog log;
        WasapiStream stream;
        ASSERT_TRUE(initialiseWasapiClient(stream, fakeDevice(log, 96000, 6), {rate, format})) << rate;
        EXPECT_EQ(stream.rate, 48000u) << rate;
        ASSERT_EQ(log.calls.size(), 2u) << rate;
        for (const InitialiseCall& call : log.calls) {
            EXPECT_EQ(call.format.nSamplesPerSec, 48000u) << rate;
            EXPECT_EQ(call.format.nAvgBytesPerSec, 48000u * call.format.nBlockAlign) << rate;
        }
    }
    // Just below the limit the rate is asked for as it is.
    FakeDeviceLog log;
    WasapiStream stream;
    ASSERT_TRUE(initialiseWasapiClient(stream, fakeDevice(log, 1073741823, 2), {1073741823u}));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].format.nAvgBytesPerSec, 4294967292u);
}

TEST(WasapiStreamOpen, ALongerBufferIsAskedForAndThePeriodStays) {
    struct Case {
        std::uint32_t bufferMs;
        REFERENCE_TIME duration;
    };
    // Less than a period asks for one period.
    for (const Case c : {Case{0, 100000}, Case{5, 100000}, Case{60, 600000}, Case{150, 1500000}}) {
        FakeDeviceLog log;
        WasapiStream stream;
        WasapiStreamOptions options;
        options.sampleRate = 44100;
        options.bufferMilliseconds = c.bufferMs;
        ASSERT_TRUE(initialiseWasapiClient(stream, fakeDevice(log, 44100, 2), options));
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].duration, c.duration) << c.bufferMs;
        EXPECT_EQ(stream.periodFrames(), 441u) << "the device's default period, " << c.bufferMs;
    }
}

TEST(WasapiStreamOpen, ADeviceThatRefusesEveryRequestFailsTheOpen) {
    FakeDeviceLog log;
    {
        WasapiStream stream;
        const AudioClientActivator strict = [&log](IAudioClient** client) {
            *client = new FakeAudioClient(log, 96000, 6, false);
            return S_OK;
        };
        EXPECT_FALSE(initialiseWasapiClient(stream, strict, {44100}));
        EXPECT_EQ(stream.failedStep, WasapiOpenStep::initialiseClient);
        EXPECT_EQ(stream.failure, AUDCLNT_E_UNSUPPORTED_FORMAT);
        EXPECT_EQ(log.calls.size(), 4u);
        EXPECT_EQ(stream.bufferEvent, nullptr);
    }
    EXPECT_EQ(log.clientsAlive, 0);

    WasapiStream stream;
    const AudioClientActivator gone = [](IAudioClient** client) -> HRESULT {
        *client = nullptr;
        return AUDCLNT_E_DEVICE_INVALIDATED;
    };
    EXPECT_FALSE(initialiseWasapiClient(stream, gone, {44100}));
    EXPECT_EQ(stream.failedStep, WasapiOpenStep::activateClient);
    EXPECT_EQ(stream.failure, AUDCLNT_E_DEVICE_INVALIDATED);
}

TEST(WasapiStreamOpen, TheBenchEndpointTakesTheStreamAndItsWaits) {
    if (std::getenv("TAVRIN_WINE_BENCH") == nullptr) GTEST_SKIP() << "runs only on the Wine bench";
    WasapiStream stream;
    ASSERT_TRUE(openWasapiStream(stream, 44100)) << static_cast<int>(stream.failedStep) << " " << std::hex
                                                 << stream.failure;
    EXPECT_EQ(stream.sampleRate(), 44100u);
    EXPECT_GT(stream.bufferFrames(), 0u);
    EXPECT_TRUE(stream.comInitialised);

    auto stop = createAudioEvent(true);
    EXPECT_EQ(stream.waitForBufferOrStop(stop.get(), 0), StreamWait::timeout);
    stop->set();
    EXPECT_EQ(stream.waitForBufferOrStop(stop.get(), 200), StreamWait::stop);

    const std::uint32_t frames = stream.bufferFrames();
    ASSERT_NE(stream.getBuffer(frames), nullptr);
    ASSERT_TRUE(stream.releaseBuffer(frames, true));
    ASSERT_TRUE(stream.start());
    stop->reset();
    // The device takes samples from the buffer and signals: a limit for a
    // busy machine.
    EXPECT_EQ(stream.waitForBufferOrStop(stop.get(), 30000), StreamWait::buffer);
    releaseWasapiStream(stream);
    EXPECT_EQ(stream.client, nullptr);
    EXPECT_FALSE(stream.comInitialised);
}

}  // namespace
}  // namespace tavrin
