#pragma once
// The music's tests: a data root with XMI.RL and XMI.HVB of forged songs, the
// default SoundFont as the embedded one, the simulated audio device and MIDI
// stream, and the music's process-wide state put back around each test.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/general_midi.h"
#include "audio/music_engines.h"
#include "audio/music_state.h"
#include "audio/synth_setup.h"
#include "audio_test_support.h"
#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/fake_midi_stream.h"
#include "support/xmi_writer.h"

namespace tavrin::testing {

// The default SoundFont's bytes, read once, as the program's resource.
const std::vector<std::uint8_t>& defaultSoundFontBytes();
EmbeddedResource defaultSoundFontResource();

// The songs of the test archive, by name.
struct TestSong {
    std::string entry;                // the index name, with its extension
    std::vector<std::uint8_t> bytes;  // the entry as the archive holds it
};
std::vector<TestSong> testSongs();

// Key names of the four-note song and their frequencies.
inline constexpr double fourNoteHz[4] = {440.0, 523.2511306, 659.2551138, 880.0};
inline constexpr double fourNoteSpacingMs = 250.0;

void resetMusicState();

class MusicTest : public AudioTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a setting in the configuration.
    template <class T>
    void set(const char* key, T value) {
        appConfig[key] = value;
    }

    TempDir data_{"tavrin-music"};
    FakeMidiSystem midi;

private:
    std::filesystem::path previousRoot_;
};

// The attack of a note between `from` and `to` (frames): the envelope (RMS
// of 5 ms windows slid by 1 ms) falls to its lowest point and then rises;
// the onset is where it first gets a tenth of the way from that low to the
// range's highest level after it (early in the attack, so that attacks of
// different lengths still mark their start).
std::size_t attackOnset(const std::vector<float>& mono, double rate, std::size_t from, std::size_t to);
// The strongest frequency of a note of the default SoundFont (program,
// key, velocity 100) rendered on its own at the rate, 50 to 150 ms after its
// start: what the wavetable back end must reproduce.
double soundFontNoteHz(int program, int key, double rate);
// The first frame whose magnitude exceeds the threshold, or the size.
std::size_t firstSound(const std::vector<float>& mono, float threshold = 1e-4f);
// The last such frame plus one, or 0.
std::size_t soundEnd(const std::vector<float>& mono, float threshold = 1e-4f);

// Silence as a stream carries it: below one step of a 16-bit sample.
inline constexpr float silentSample = 4e-5f;
// The first frame from `from` on that begins `frames` frames of silence, or
// the size.
std::size_t silenceAfter(const std::vector<float>& mono, std::size_t from, std::size_t frames);
// Whether the sound of mono[from, to) ends as a release does, not cut: the
// millisecond before its end (the last sample above -80 dB) below -40 dB of
// full scale, and then, after what is left of it, at least `silence` frames
// of silence.
::testing::AssertionResult endsOnSilence(const std::vector<float>& mono, std::size_t from, std::size_t to,
                                         std::size_t silence, double rate);
// Whether the sound goes on through `frame` without a gap or a step: no
// millisecond of the 10 ms after it falls below a fifth of the level of the
// 20 ms before it, and no sample of the 5 ms on either side moves further
// from the one before than 2.5 times the most in those 20 ms.
::testing::AssertionResult continuesThrough(const std::vector<float>& mono, std::size_t frame, double rate);

}  // namespace tavrin::testing
