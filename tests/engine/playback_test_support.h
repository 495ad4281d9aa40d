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

#include "audio/audio_players.h"
#include "audio/pcm_format.h"
#include "engine_test_support.h"
#include "support/vdx_writer.h"
#include "video/vdx.h"
#include "video/vdx_decode.h"

namespace tavrin::testing {

// Players that write down, in the seams' events, what the engine asks of
// them, and answer from the seams' fields on the fake clock: a clip plays
// until `pcmEnd`, a track while `cdPlaying`.
struct RecordingPlayers final : AudioPlayers {
    void playPcm(PcmClip clip) override;
    void stopPcm() override;
    bool pcmPlaying() override;
    // A track plays when its file exists.
    bool playCdTrack(const std::filesystem::path& path) override;
    void stopCdTrack() override;
    bool cdTrackPlaying() override;
    void setSceneMix(bool gameplay) override;
    void playXmi(const std::string& name, bool transient, bool loop) override;
    void prepareXmi(const std::string& name, bool transient, bool loop, bool gated) override;
    void releaseMusicStartGate() override;
    bool isPreparedMusicStarted() override;
    void waitForPreparedMusic() override;
    void startPreparedMusic() override;
    void stopMusicTrack() override;
    bool musicPlaying() override;
    std::string midiMode() override;
};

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
    static inline std::vector<PcmClip> clips;
    static inline bool cdPlaying = false;
    static inline bool musicPlaying = false;
    static inline bool preparedStarted = true;
    static inline std::string midiMode;
    static inline int sleeps = 0;
    static inline RecordingPlayers players;

    static void note(std::string event) { events.push_back(std::move(event)); }

    // Records into the events and puts the platform seams of `platform` and
    // the recording players in place.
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

        installAudioPlayers(&players);
    }

    static int count(const std::string& event) {
        int n = 0;
        for (const std::string& e : events) n += e == event ? 1 : 0;
        return n;
    }
};

inline void RecordingPlayers::playPcm(PcmClip clip) {
    Seams::note("pcm play " + std::to_string(clip->size()));
    Seams::pcmStartedAt = FakeClock::now;
    const double seconds = pcmBytesToSeconds(clip->size());
    Seams::pcmEnd = FakeClock::now + std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
    Seams::clips.push_back(std::move(clip));
}
inline void RecordingPlayers::stopPcm() {
    Seams::note("pcm stop");
    Seams::pcmEnd = FakeClock::now;
}
inline bool RecordingPlayers::pcmPlaying() { return FakeClock::now < Seams::pcmEnd; }
inline bool RecordingPlayers::playCdTrack(const std::filesystem::path& path) {
    Seams::note("cd play " + path.filename().string());
    std::error_code error;
    Seams::cdPlaying = std::filesystem::is_regular_file(path, error);
    return Seams::cdPlaying;
}
inline void RecordingPlayers::stopCdTrack() {
    Seams::note("cd stop");
    Seams::cdPlaying = false;
}
inline bool RecordingPlayers::cdTrackPlaying() { return Seams::cdPlaying; }
inline void RecordingPlayers::setSceneMix(bool gameplay) { Seams::note(gameplay ? "mix gameplay" : "mix menu"); }
inline void RecordingPlayers::playXmi(const std::string& name, bool transient, bool loop) {
    Seams::note("song " + name + (transient ? " transient" : "") + (loop ? " loop" : ""));
}
inline void RecordingPlayers::prepareXmi(const std::string& name, bool, bool loop, bool gated) {
    Seams::note("prepare " + name + (loop ? " loop" : "") + (gated ? " gated" : ""));
}
inline void RecordingPlayers::releaseMusicStartGate() { Seams::note("release gate"); }
inline bool RecordingPlayers::isPreparedMusicStarted() { return Seams::preparedStarted; }
inline void RecordingPlayers::waitForPreparedMusic() { Seams::note("wait prepared"); }
inline void RecordingPlayers::startPreparedMusic() { Seams::note("start prepared"); }
inline void RecordingPlayers::stopMusicTrack() { Seams::note("stop music"); }
inline bool RecordingPlayers::musicPlaying() { return Seams::musicPlaying; }
inline std::string RecordingPlayers::midiMode() { return Seams::midiMode; }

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
