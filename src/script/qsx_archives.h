#pragma once
// The fixed table of the 21 archives a resource reference can name (bits 10-15
// of the reference index it). Each name is the base name of an RL index and
// of the HVB archive it describes.

#include <span>
#include <string_view>

namespace tavrin {

std::span<const std::string_view> qsxArchiveNames();

}  // namespace tavrin
