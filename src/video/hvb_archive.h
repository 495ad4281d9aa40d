#pragma once
// Every video of an RL/HVB archive pair at once, for the command-line tools.

#include <string>
#include <string_view>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

// The archive file that belongs to an RL index: the index name without the
// extension of its file name, followed by ".HVB".
std::string hvbPathForRl(std::string_view rlName);

// Reads the index (names trimmed), maps the archive and parses every entry as
// a view into the one mapping, in index order. Throws std::runtime_error with
// the index or mapping error, or "Entry extends beyond file size for: " + name.
std::vector<VdxVideo> openHvbArchive(std::string_view rlName);

}  // namespace tavrin
