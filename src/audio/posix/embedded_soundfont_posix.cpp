// The native build carries no resources: the embedded SoundFont is missing
// unless a test installs its own reader.

#include "audio/synth_setup.h"

namespace tavrin {

EmbeddedResource readEmbeddedSoundFontResource() { return {}; }

}  // namespace tavrin
