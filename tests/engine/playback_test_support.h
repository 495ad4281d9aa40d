#pragma once
// Recording stand-ins for the engine's platform, audio and dungeon seams on
// the fake clock, and small videos whose frames tell which one is shown.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/pcm_format.h"
#include "engine_test_support.h"
#include "support/vdx_writer.h"
#include "video/vdx.h"
#include "video/vdx_decode.h"

namespace tavrin::testing {

struct Seams {
    static inline std::vector<std::string> events;
    // The fake clock moves this much with every pump.
    static inline std::chrono::microseconds pumpStep{1000};
    static inline int pumps = 0;
    // The pump that sees the quit message (0: never).
    static inline int quitAtPump = 0;
    static inline std::function<void(int pump)> onPump;
    // The clip plays until this time.
    static inline EngineTime pcmEnd{};
    static inline EngineTime pcmStartedAt{};
    static inline std::vector<EngineClip> clips;
    static inline bool cdPlaying = false;
    static inline bool musicPlaying = false;
    static inline bool preparedStarted = true;
    static inline std::string midiMode;
    static inline int sleeps = 0;

    static void note(std::string event) { events.push_back(std::move(event)); }

    // Records into the events and puts the platform seams of `platform` in place.
    static void install(EnginePlatform& platform) {
        events.clear();
        pumpStep = std::chrono::microseconds(1000);
        pumps = 0;
        quitAtPump = 0;
        onPump = nullptr;
        pcmEnd = EngineTime{};
        pcmStartedAt = EngineTime{};
        clips.clear();
        cdPlaying = musicPlaying = false;
        preparedStarted = true;
        midiMode.clear();
        sleeps = 0;

        platform.pumpMessages = [](EngineState& state) {
            ++pumps;
            FakeClock::advance(pumpStep);
            if (onPump) onPump(pumps);
            if (quitAtPump != 0 && pumps >= quitAtPump) state.window.quitRequested = true;
            return !state.window.quitRequested;
        };
        platform.postQuitMessage = [](int code) { note("quit message " + std::to_string(code)); };
        platform.sleepMilliseconds = [](std::uint32_t ms) {
            ++sleeps;
            FakeClock::advance(std::chrono::milliseconds(ms));
        };
        platform.showErrorBox = [](const std::string& text) { note("box " + text); };
        platform.refreshHoverCursor = [](EngineState&) { note("hover"); };
        platform.reapplyWindowSize = [](EngineState&) { note("reapply size"); };

        engineAudio.playPcm = [](EngineClip clip) {
            note("pcm play " + std::to_string(clip->size()));
            pcmStartedAt = FakeClock::now;
            const double seconds = pcmBytesToSeconds(clip->size());
            pcmEnd = FakeClock::now + std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
            clips.push_back(std::move(clip));
        };
        engineAudio.stopPcm = [] {
            note("pcm stop");
            pcmEnd = FakeClock::now;
        };
        engineAudio.pcmPlaying = [] { return FakeClock::now < pcmEnd; };
        engineAudio.cdTrackPlaying = [] { return cdPlaying; };
        // A track plays when its file exists.
        engineAudio.playCdTrack = [](const std::filesystem::path& path) {
            note("cd play " + path.filename().string());
            std::error_code error;
            cdPlaying = std::filesystem::is_regular_file(path, error);
            return cdPlaying;
        };
        engineAudio.stopCdTrack = [] {
            note("cd stop");
            cdPlaying = false;
        };
        engineAudio.setSceneMix = [](bool gameplay) { note(gameplay ? "mix gameplay" : "mix menu"); };
        engineAudio.playXmi = [](const std::string& name, bool transient, bool loop) {
            note("song " + name + (transient ? " transient" : "") + (loop ? " loop" : ""));
        };
        engineAudio.prepareXmi = [](const std::string& name, bool, bool loop, bool gated) {
            note("prepare " + name + (loop ? " loop" : "") + (gated ? " gated" : ""));
        };
        engineAudio.releaseMusicStartGate = [] { note("release gate"); };
        engineAudio.isPreparedMusicStarted = [] { return preparedStarted; };
        engineAudio.waitForPreparedMusic = [] { note("wait prepared"); };
        engineAudio.startPreparedMusic = [] { note("start prepared"); };
        engineAudio.stopMusicTrack = [] { note("stop music"); };
        engineAudio.musicPlaying = [] { return musicPlaying; };
        engineAudio.midiMode = [] { return midiMode; };
    }

    static int count(const std::string& event) {
        int n = 0;
        for (const std::string& e : events) n += e == event ? 1 : 0;
        return n;
    }
};

// Palette entry i is grey level i, so a presented frame's first byte is the
// index its picture was drawn with.
inline Palette greyPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<std::uint8_t>(i);
    return palette;
}

inline Picture solidPicture(std::uint8_t index, int width = 640, int height = 320) {
    Picture picture{width, height, Bytes(static_cast<std::size_t>(width) * height, index)};
    return picture;
}

// A video of `frames` full pictures, picture n drawn in index n + 1, with
// `audioBytes` bytes of silence.
inline Bytes videoBytes(int frames, std::uint16_t fps = 15, std::size_t audioBytes = 0, int width = 640,
                        int height = 320) {
    std::vector<ChunkSpec> chunks;
    if (audioBytes > 0) chunks.push_back(audioChunk(Bytes(audioBytes, 0x80)));
    for (int n = 0; n < frames; ++n) {
        chunks.push_back(bitmapChunk(solidPicture(static_cast<std::uint8_t>(n + 1), width, height), greyPalette()));
    }
    return buildVdx(chunks, fps);
}

// The video parsed and decoded with `flags`, as the video command would.
inline std::unique_ptr<VdxVideo> decodedVideo(const std::string& name, int frames, std::uint16_t fps = 15,
                                              std::size_t audioBytes = 0, std::uint16_t flags = 0) {
    auto video = std::make_unique<VdxVideo>(parseVdxFromVector(name, videoBytes(frames, fps, audioBytes)));
    decodeVdx(*video, VdxDecodeBase{}, flags);
    video->decoded = true;
    return video;
}

// The frame a presented picture shows (its first byte less one), or -1.
inline int shownFrame(PresentedFrame frame) { return frame.empty() ? -1 : int(frame[0]) - 1; }

}  // namespace tavrin::testing
