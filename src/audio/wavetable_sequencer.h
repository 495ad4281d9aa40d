#pragma once
// The sequencer the persistent wavetable engine drives: it walks a song's
// track event by event, turns delta ticks into output frames at the tempo in
// force (carrying the fraction of a frame from one delta to the next, so
// rounding never accumulates), sends the events to the SoundFont synthesizer
// on their exact frames, follows the song's own loop points (controller 116
// starts a loop with its count, 117 ends it; count 0 loops until the pass is
// interrupted) and applies its own volume curve to channel volume and
// expression. A stop or a new request, polled at every event and chunk, ends
// the pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/music_song.h"

namespace tavrin {

class AudioEvent;
class SoundFont;

struct LoopPoint {
    std::uint64_t resume = 0;  // the byte after the loop start
    std::uint8_t count = 0;    // remaining passes; 0 forever
    // The song time (frames owed by deltas) of the last jump back, so that a
    // jump with no time since it is taken as the loop's end.
    std::uint64_t jumpedAt = 0;
    bool jumped = false;
};

inline constexpr std::size_t maxLoopDepth = 4;
inline constexpr std::uint16_t fullChannelLevel = 0x3FFF;

struct WavetableSequencer {
    MusicSong song;
    AudioEvent* stopEvent = nullptr;
    AudioEvent* requestEvent = nullptr;
    std::vector<LoopPoint> loopStack;
    std::array<std::uint16_t, 16> channelVolume{};
    std::array<std::uint16_t, 16> channelExpression{};
    SoundFont* soundFont = nullptr;
    int sampleRate = 0;
    std::uint16_t division = 0;
    std::uint64_t position = 0;
    std::uint64_t end = 0;
    std::uint8_t runningStatus = 0;
    std::uint32_t tempo = 500000;
    double samplesPerTick = 0;
    double remainder = 0;
    std::uint64_t samplesToEvent = 0;
    bool delayRead = false;
    bool valid = false;
    bool finished = false;
    // Frames the deltas have owed so far: the song time played.
    std::uint64_t songFrames = 0;
    // The frames of the last call that the song filled before it finished
    // (all of them while it goes on): where a following song or the release
    // of its notes takes over.
    std::uint32_t framesBeforeFinish = 0;
};

// A sequencer over the song; `valid` says whether its header can be played
// (a division of 0 cannot). The SoundFont and the events must outlive it.
WavetableSequencer initSequencer(MusicSong song, SoundFont* soundFont, int sampleRate, AudioEvent* stopEvent,
                                 AudioEvent* requestEvent);
void updateSamplesPerTick(WavetableSequencer& sequencer);
// Fills exactly `frames` stereo float frames and returns whether the song
// goes on; once finished it renders silence.
bool renderSequencer(WavetableSequencer& sequencer, float* out, std::uint32_t frames);
void dispatchMidiEvent(WavetableSequencer& sequencer);
// Volume and expression (coarse and fine) go to the channel's volume as
// ((volume / 16383) × (expression / 16383))²; 121 resets both and goes on to
// the synthesizer; every other controller goes to the synthesizer.
void applyChannelController(WavetableSequencer& sequencer, int channel, int controller, int value);

}  // namespace tavrin
