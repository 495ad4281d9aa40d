// The Wine bench's sound sink: WASAPI finds a default render endpoint and what
// is played lands in the bench's sound file, so audio tests can check it.

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

template <typename T>
struct ComRelease {
    T* pointer = nullptr;
    ~ComRelease() {
        if (pointer != nullptr) pointer->Release();
    }
};

TEST(WineBenchSound, DefaultEndpointPlaysIntoTheSoundFile) {
    const char* bench = std::getenv("TAVRIN_WINE_BENCH");
    const char* soundFile = std::getenv("TAVRIN_SOUND_FILE");
    if (bench == nullptr || soundFile == nullptr) GTEST_SKIP() << "runs only on the Wine bench";

    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        ComRelease<IMMDeviceEnumerator> enumerator;
        ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&enumerator.pointer)),
                  S_OK);
        ComRelease<IMMDevice> device;
        ASSERT_EQ(enumerator.pointer->GetDefaultAudioEndpoint(eRender, eConsole, &device.pointer), S_OK);
        ComRelease<IAudioClient> client;
        ASSERT_EQ(device.pointer->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                           reinterpret_cast<void**>(&client.pointer)),
                  S_OK);
        WAVEFORMATEX* format = nullptr;
        ASSERT_EQ(client.pointer->GetMixFormat(&format), S_OK);
        const HRESULT initialised =
            client.pointer->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, format, nullptr);
        const UINT32 frameBytes = format->nBlockAlign;
        CoTaskMemFree(format);
        ASSERT_EQ(initialised, S_OK);

        UINT32 bufferFrames = 0;
        ASSERT_EQ(client.pointer->GetBufferSize(&bufferFrames), S_OK);
        ComRelease<IAudioRenderClient> render;
        ASSERT_EQ(client.pointer->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render.pointer)),
                  S_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(render.pointer->GetBuffer(bufferFrames, &data), S_OK);
        for (UINT32 i = 0; i < bufferFrames * frameBytes; ++i) data[i] = static_cast<BYTE>(i * 7);
        ASSERT_EQ(render.pointer->ReleaseBuffer(bufferFrames, 0), S_OK);

        std::error_code ec;
        const auto before = std::filesystem::file_size(soundFile, ec);
        const std::uintmax_t start = ec ? 0 : before;
        ASSERT_EQ(client.pointer->Start(), S_OK);
        std::uintmax_t now = start;
        // Until the file grows, at most 30 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (now <= start && std::chrono::steady_clock::now() < deadline) {
            Sleep(20);
            now = std::filesystem::file_size(soundFile, ec);
            if (ec) now = start;
        }
        client.pointer->Stop();
        EXPECT_GT(now, start) << "nothing reached " << soundFile;
    }
    CoUninitialize();
}

}  // namespace
