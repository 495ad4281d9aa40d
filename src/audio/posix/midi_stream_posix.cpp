// The native build has no MIDI device: General MIDI songs report that the
// stream cannot be opened, as on a machine without one.

#include "audio/midi_stream.h"

namespace tavrin {

std::unique_ptr<MidiStream> openSystemMidiStream(AudioEvent*) { return nullptr; }

}  // namespace tavrin
