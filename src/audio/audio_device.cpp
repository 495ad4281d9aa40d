#include "audio/audio_device.h"

#include <atomic>

namespace tavrin {
namespace {

std::atomic<AudioDevice*> installedDevice{nullptr};

}  // namespace

AudioDevice& audioDevice() {
    AudioDevice* device = installedDevice.load(std::memory_order_acquire);
    return device != nullptr ? *device : systemAudioDevice();
}

void installAudioDevice(AudioDevice* device) { installedDevice.store(device, std::memory_order_release); }

}  // namespace tavrin
