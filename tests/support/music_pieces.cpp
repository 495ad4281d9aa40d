#include "support/music_pieces.h"

#include "support/midi_writer.h"

namespace tavrin::testing {

std::vector<std::uint8_t> sixteenVoicePiece() {
    const int programs[8] = {0, 24, 32, 40, 48, 56, 73, 19};
    // Chord tones for each channel (two each), four chords: C, Am, F, G.
    const int chords[4][16] = {
        {48, 55, 60, 64, 36, 43, 67, 72, 52, 60, 76, 79, 84, 88, 55, 64},
        {45, 52, 57, 60, 33, 40, 64, 69, 52, 57, 72, 76, 81, 84, 57, 64},
        {41, 48, 53, 57, 29, 36, 65, 69, 48, 53, 72, 77, 81, 84, 53, 60},
        {43, 50, 55, 59, 31, 38, 62, 67, 50, 55, 71, 74, 79, 83, 55, 62},
    };
    MidiTrackWriter track;
    track.tempo(0, 500000);
    for (int c = 0; c < 8; ++c) track.program(0, c, programs[c]).controller(0, c, 7, 100);
    for (int chord = 0; chord < 4; ++chord) {
        for (int v = 0; v < 16; ++v) track.noteOn(0, v / 2, chords[chord][v], 100);
        for (int v = 0; v < 16; ++v) track.noteOff(v == 0 ? 1920 : 0, v / 2, chords[chord][v]);
    }
    track.endOfTrack(0);
    return midiFile(0, 480, {track});
}

}  // namespace tavrin::testing
