#include "audio/music_mix.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"

namespace tavrin {

MusicMix musicMix;
std::atomic<MidiVolumeHook> generalMidiVolumeHook{nullptr};

namespace {

constexpr float duckedLevel = 0.35f;
constexpr float gameplayLevel = 0.8f;
constexpr float menuLevel = 1.0f;

long percent(double fraction) { return std::lround(fraction * 100.0); }

void applyGeneralMidiVolume() {
    const MidiVolumeHook hook = generalMidiVolumeHook.load();
    if (hook == nullptr) return;
    const auto v = static_cast<std::uint32_t>(std::lround(effectiveMusicVolume() * 65535.0));
    hook(v * 0x10001u);
}

}  // namespace

float effectiveMusicVolume() {
    const float volume = musicMix.musicVolume.load(std::memory_order_relaxed);
    const bool ducked = musicMix.duckActive.load(std::memory_order_relaxed) &&
                        musicMix.sceneGameplay.load(std::memory_order_relaxed);
    const float factor = ducked ? duckedLevel : musicMix.sceneLevel.load(std::memory_order_relaxed);
    return std::clamp(volume * factor, 0.0f, 1.0f);
}

void setSceneMix(bool gameplay) {
    const float level = gameplay ? gameplayLevel : menuLevel;
    const bool wasGameplay = musicMix.sceneGameplay.exchange(gameplay);
    const float oldLevel = musicMix.sceneLevel.exchange(level);
    if (wasGameplay == gameplay && oldLevel == level) return;
    applyGeneralMidiVolume();
    logFormatted("MUSIC", "scene mix {}: level={}%, effective={}%", gameplay ? "gameplay" : "main-menu",
                 percent(level), percent(effectiveMusicVolume()));
}

void setDialogueDuck(bool active) {
    if (musicMix.duckActive.exchange(active) == active) return;
    applyGeneralMidiVolume();
    const bool gameplay = musicMix.sceneGameplay.load();
    const char* state = !active ? "released" : gameplay ? "active" : "ignored-in-menu";
    const double base = std::clamp(musicMix.musicVolume.load(), 0.0f, 1.0f);
    const double level = active && gameplay ? duckedLevel : musicMix.sceneLevel.load();
    logFormatted("MUSIC", "VDX dialogue duck {}: base={}%, level={}%, effective={}%", state, percent(base),
                 percent(level), percent(effectiveMusicVolume()));
}

void setMusicVolumePercent(std::int64_t value) {
    const double volume = std::clamp(static_cast<double>(value) / 100.0, 0.0, 1.0);
    musicMix.musicVolume.store(static_cast<float>(volume));
}

}  // namespace tavrin
