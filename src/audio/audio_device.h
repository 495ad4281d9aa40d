#pragma once
// Where the audio workers get their output: the system's render endpoint
// (WASAPI with the "Pro Audio" thread priority on Windows; none in the native
// build), or a simulated device that tests install.

#include <chrono>
#include <memory>

#include "audio/render_stream.h"

namespace tavrin {

// Held by a worker thread for as long as it plays.
class ThreadPriorityScope {
public:
    virtual ~ThreadPriorityScope() = default;
};

class AudioDevice {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~AudioDevice() = default;
    // A stream at the asked rate (or the device's fallback rate), not yet
    // started; null when no endpoint takes it. Called on the worker thread,
    // which then owns the stream.
    virtual std::unique_ptr<RenderStream> openStream(const StreamRequest& request) = 0;
    // Raises the calling worker thread to the audio priority until the scope
    // ends; null when the system has no such priority.
    virtual std::unique_ptr<ThreadPriorityScope> raiseWorkerPriority() = 0;
    // The clock of the workers' deadlines.
    virtual Clock::time_point now() { return Clock::now(); }
};

// The system's device: defined by the platform layer.
AudioDevice& systemAudioDevice();

// The device the workers use: the installed one, else the system's.
AudioDevice& audioDevice();
// Installs a device for the workers started from now on; null restores the
// system's. Tests only.
void installAudioDevice(AudioDevice* device);

}  // namespace tavrin
