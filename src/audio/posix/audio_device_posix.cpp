// The native build has no sound output: no stream opens, so clips and tracks
// end at once as they would on a machine without an audio device.

#include "audio/audio_device.h"

namespace tavrin {
namespace {

class NoAudioDevice final : public AudioDevice {
public:
    std::unique_ptr<RenderStream> openStream(const StreamRequest&) override { return nullptr; }
    std::unique_ptr<ThreadPriorityScope> raiseWorkerPriority() override { return nullptr; }
};

}  // namespace

AudioDevice& systemAudioDevice() {
    static NoAudioDevice device;
    return device;
}

}  // namespace tavrin
