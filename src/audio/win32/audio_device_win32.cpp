// The system's audio device on Windows: WASAPI streams on the default render
// endpoint, workers in the "Pro Audio" class.

#include <cstdio>

#include "audio/audio_device.h"
#include "audio/win32/mmcss_scope.h"
#include "audio/win32/wasapi_stream.h"

namespace tavrin {
namespace {

class WasapiDevice final : public AudioDevice {
public:
    std::unique_ptr<RenderStream> openStream(const StreamRequest& request) override {
        auto stream = std::make_unique<WasapiStream>();
        WasapiStreamOptions options;
        options.sampleRate = request.sampleRate;
        options.format = request.format;
        options.bufferMilliseconds = request.bufferMilliseconds;
        const bool music = request.purpose == StreamPurpose::music;
        // The music's players are not in the PCM workers' apartment: their
        // streams are opened in a single-threaded one, and each failed step
        // is reported.
        if (music) options.apartment = ComApartment::singleThreaded;
        if (!openWasapiStream(*stream, options)) {
            if (music) {
                std::fprintf(stderr, "%s\n", musicStreamOpenError(*stream).c_str());
                std::fflush(stderr);
            }
            return nullptr;
        }
        return stream;
    }

    std::unique_ptr<ThreadPriorityScope> raiseWorkerPriority() override { return std::make_unique<MmcssScope>(); }
};

}  // namespace

AudioDevice& systemAudioDevice() {
    static WasapiDevice device;
    return device;
}

}  // namespace tavrin
