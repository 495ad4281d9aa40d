#pragma once
// Videos by archive and name: the RL index finds the entry, the HVB archive
// is mapped once for the whole process, and the returned video views the
// mapping without copying.

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/rl_index.h"
#include "video/vdx.h"

namespace tavrin {

// The entry name up to its first '.' (all of it without one) equals `name`
// exactly, case included.
bool matchesRlStem(std::string_view name, const RlEntry& entry);

// A parsed, not yet decoded video from ARCHIVE.HVB found through ARCHIVE.RL
// in the data root. Errors (never thrown): the index reader's or the
// mapping's text, "VDX not found in RL: " + name, "VDX entry exceeds HVB
// bounds: " + name. Any thread may call it: the process-lifetime caches of
// indexes and mappings sit under one mutex.
Result<VdxVideo> loadVdxFromArchive(std::string_view archive, std::string_view name);

}  // namespace tavrin
