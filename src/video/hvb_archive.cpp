#include "video/hvb_archive.h"

#include <stdexcept>

#include "core/mapped_file.h"
#include "core/rl_index.h"
#include "core/utf8_path.h"

namespace tavrin {

std::string hvbPathForRl(std::string_view rlName) {
    // vdxStemName drops only the file name's extension, never a folder's.
    return vdxStemName(rlName) + ".HVB";
}

std::vector<VdxVideo> openHvbArchive(std::string_view rlName) {
    auto index = readRlIndex(pathFromUtf8(rlName), true);
    if (!index.ok()) throw std::runtime_error(index.error());
    std::vector<VdxVideo> videos;
    if (index->empty()) return videos;

    const auto mapped = mapFileReadOnly(pathFromUtf8(hvbPathForRl(rlName)));
    if (!mapped.ok()) throw std::runtime_error(mapped.error());
    videos.reserve(index->size());
    for (const RlEntry& entry : index.value()) {
        const auto view = viewMappedRange(mapped.value(), entry.offset, entry.length);
        if (!view) throw std::runtime_error("Entry extends beyond file size for: " + entry.name);
        videos.push_back(parseVdxInArchive(entry.name, view->bytes, view->keepAlive));
    }
    return videos;
}

}  // namespace tavrin
