// Any bytes as a converted song through the music's readers and players: the
// header, the whole-song loop test, one second of the wavetable sequencer, the
// General MIDI stream events and blocks, and the one-shot SoundFont player on
// a simulated device. A SoundFont of one short sample stands in for the
// synthesizer's bank so the run stays fast. Whatever the bytes, nothing reads
// past the song, every loop ends and the event words come in threes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/audio_event.h"
#include "audio/general_midi.h"
#include "audio/midi_track.h"
#include "audio/music_state.h"
#include "audio/oneshot_players.h"
#include "audio/soundfont/soundfont.h"
#include "audio/synth_setup.h"
#include "audio/wavetable_sequencer.h"
#include "support/fake_audio_device.h"
#include "support/fake_midi_stream.h"
#include "support/soundfont_writer.h"

namespace {

using namespace tavrin;

// The players' error lines are not what is fuzzed; standard error stays
// open for the fuzzer's and the sanitizers' reports.
void dropMusicLine(const char*) {}

// What every input shares: the bank, which no player changes.
struct Rig {
    Rig() {
        setMusicLineSink(&dropMusicLine);
        auto loaded = SoundFont::loadMemory(testing::writeSoundFont(
            testing::singleZoneFont(testing::sineSample(40, 4), {{sf2::sampleModes, 1}})));
        if (!loaded.ok()) std::abort();
        font = std::make_unique<SoundFont>(std::move(loaded).value());
        sharedSoundFont.soundFont = font->copy();
    }
    std::unique_ptr<SoundFont> font;
    std::unique_ptr<AudioEvent> stop = createAudioEvent(true);
    std::unique_ptr<AudioEvent> request = createAudioEvent(true);
};

// The simulated devices of one input: each keeps a record of everything
// played on it, so each input gets its own and nothing piles up across a
// long run.
struct Devices {
    Devices() {
        // A second of song at most: the device ends any longer one.
        audio.settings.onBufferEvent = [](int event) {
            if (event == 100) {
                musicState.musicPlaying = false;
                signalMusicStop();
            }
        };
    }
    testing::FakeAudioDevice audio;
    testing::ScopedAudioDevice installed{audio};
    testing::FakeMidiSystem midi;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    Devices devices;
    const MusicSong song = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    const std::optional<MidiTrackInfo> track = parseMidiHeader(*song);
    if (track && (track->trackStart > track->trackEnd || track->trackEnd > size)) std::abort();
    detectFullSongLoop(*song);

    SoundFont copy = rig.font->copy();
    setupSoundFontChannels(copy, 44100);
    WavetableSequencer sequencer = initSequencer(song, &copy, 44100, rig.stop.get(), rig.request.get());
    std::vector<float> block(441 * 2 + 4, 7.0f);
    for (int i = 0; i < 100; ++i) {
        const bool more = renderSequencer(sequencer, block.data(), 441);
        if (block[441 * 2] != 7.0f || sequencer.loopStack.size() > maxLoopDepth) std::abort();
        if (sequencer.position > size) std::abort();
        if (!more) break;
    }

    if (track) {
        const std::vector<std::uint32_t> words = buildMidiStreamEvents(*song, *track, initialMidiTempo(*song, *track));
        if (words.size() % 3 != 0 || words.size() < 3) std::abort();
    }
    MusicSettings settings;
    settings.midiMode = "general";
    playMidiSync(song, true, settings);
    settings.midiMode = "wavetable";
    clearMusicStop();
    playMidiSync(song, true, settings);
    clearMusicStop();
    return 0;
}
