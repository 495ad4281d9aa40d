#pragma once
// The audio players' process-wide state put back around each test, a fake
// device installed for the workers, and the log lines written during a test.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/audio_worker.h"
#include "audio/music_mix.h"
#include "audio/pcm_player.h"
#include "audio/redbook_player.h"
#include "core/config.h"
#include "core/log.h"
#include "support/fake_audio_device.h"

namespace tavrin::testing {

// The lines logged since the object was made.
class LogWatch {
public:
    LogWatch() : mark_(logSnapshot().size()) {}

    std::vector<std::string> lines() const {
        std::vector<std::string> all = logSnapshot();
        if (all.size() <= mark_) return {};
        return {all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end()};
    }
    // Lines ending with the text (the text after the time and tag prefix).
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines()) {
            n += line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        }
        return n;
    }
    bool has(const std::string& text) const { return count(text) > 0; }
    // The texts of the lines under a tag, in order.
    std::vector<std::string> texts(const std::string& tag) const {
        std::vector<std::string> out;
        const std::string key = "] [" + std::string(8 - std::min<std::size_t>(8, tag.size()), ' ') + tag + "] ";
        for (const std::string& line : lines()) {
            const std::size_t at = line.find(key);
            if (at != std::string::npos) out.push_back(line.substr(at + key.size()));
        }
        return out;
    }

private:
    std::size_t mark_;
};

inline void resetAudioState() {
    shutdownAudio();
    pcmPlayer.playing = false;
    pcmPlayer.pcmStopRequested = false;
    pcmPlayer.redbookStopRequested = false;
    pcmPlayer.pcmPaused = false;
    pcmPlayer.redbookPlaying = false;
    pcmPlayer.pcmStarted = false;
    pcmPlayer.mix.pcmGain = 1.0f;
    pcmPlayer.mix.gainLeft = 1.0f;
    pcmPlayer.mix.gainRight = 1.0f;
    pcmPlayer.mix.behindFactor = 0.0f;
    musicMix.musicVolume = 1.0f;
    musicMix.sceneLevel = 1.0f;
    musicMix.sceneGameplay = false;
    musicMix.duckActive = false;
    musicMix.midiEnabled = true;
    generalMidiVolumeHook = nullptr;
}

// Waits (really) until the condition holds, at most a few seconds.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        appConfig = nlohmann::json::parse(defaultConfigText);
        resetAudioState();
    }
    void TearDown() override {
        resetAudioState();
        workerThreadLauncher = defaultLauncher_;
        workerForcedExit = defaultExit_;
    }

    FakeAudioDevice device;
    ScopedAudioDevice installed{device};

private:
    WorkerThreadLauncher defaultLauncher_ = workerThreadLauncher;
    ProcessExit defaultExit_ = workerForcedExit;
};

// A worker thread launcher that cannot start a thread, as when the system
// has none left.
inline std::thread refuseThread(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A float sample at a volume, as the players write it in 16 bits.
inline std::int16_t sample(float value, float volume) {
    return static_cast<std::int16_t>(std::clamp(value * volume * 32767.0f, -32768.0f, 32767.0f));
}

}  // namespace tavrin::testing
