#pragma once
// Actor-mask projects on disk: one folder per distinct VDX under
// "ActorMasks", named by a hash of the VDX bytes, holding a snapshot of the
// VDX (source.vdx) and one JSON file per painted frame with its support and
// edits planes as run lists. Everything here throws std::runtime_error (or the
// file system's and the JSON library's own errors) with the final message.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// fnv1a64 names a mask project's source bytes.
#include "core/fnv1a.h"

namespace tavrin {

// Edit plane values: no edit, painted as actor, painted as background.
inline constexpr std::uint8_t maskEditNone = 0;
inline constexpr std::uint8_t maskEditInclude = 255;
inline constexpr std::uint8_t maskEditExclude = 1;

struct MaskProject {
    std::filesystem::path folder;
    std::vector<std::uint8_t> sourceBytes;
    std::string sourceName;
    std::string sourceKey;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t frameCount = 0;
    bool ok = false;
};

// Frame number to its edits plane.
using MaskEditMap = std::map<std::uint64_t, std::vector<std::uint8_t>>;

// "{:016x}-{}" of the hash and the byte count.
std::string maskSourceKey(std::span<const std::uint8_t> bytes);

// Fills `project` for the VDX; `ok` is set only when its folder (under the
// current directory) is usable. Creates nothing.
void openMaskProject(MaskProject& project, std::string_view sourceName, std::span<const std::uint8_t> vdxBytes,
                     std::uint64_t width, std::uint64_t height, std::uint64_t frameCount);

// Replaces `edits` with the edits planes of every frame file of the folder;
// on failure `edits` is left as it was.
void loadMaskFrames(const MaskProject& project, MaskEditMap& edits);

// Checks one frame file (its file name and text) against the project and the
// frames loaded before it; returns its frame number and edits plane. Throws
// as loadMaskFrames does.
std::pair<std::uint64_t, std::vector<std::uint8_t>> parseMaskFrame(const MaskProject& project,
                                                                    std::string_view fileName, std::string_view text,
                                                                    const MaskEditMap& loaded);

std::filesystem::path maskFrameFileName(const MaskProject& project, std::uint64_t frame);

std::vector<std::uint8_t> decodeMaskRuns(const nlohmann::json& runs, std::uint64_t planeSize, bool edits);
nlohmann::json encodeMaskRuns(std::span<const std::uint8_t> plane);

// The text of one frame file.
std::string maskFrameText(const MaskProject& project, std::uint64_t frame, std::uint64_t chunkIndex,
                          std::span<const std::uint8_t> edits, std::span<const std::uint8_t> support);

// Writes one frame file, and source.vdx first when it is missing.
void saveMaskFrame(const MaskProject& project, std::uint64_t frame, std::uint64_t chunkIndex,
                   std::span<const std::uint8_t> edits, std::span<const std::uint8_t> support);

// Writes NAME.tmp, makes it durable and moves it over NAME.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tavrin
