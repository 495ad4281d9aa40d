#include "video/vdx_archive.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/asset_root.h"
#include "core/log.h"
#include "core/mapped_file.h"
#include "core/utf8_path.h"

namespace tavrin {

namespace {

// Filled on first success and never refreshed: the data files do not change
// while the game runs. A file that failed is tried again next time.
struct ArchiveCaches {
    std::mutex mutex;
    std::map<std::string, std::vector<RlEntry>> indexes;
    std::map<std::string, MappedFile> archives;
};

ArchiveCaches& caches() {
    static ArchiveCaches instance;
    return instance;
}

}  // namespace

bool matchesRlStem(std::string_view name, const RlEntry& entry) {
    const std::string_view entryName = entry.name;
    return entryName.substr(0, entryName.find('.')) == name;
}

Result<VdxVideo> loadVdxFromArchive(std::string_view archive, std::string_view name) {
    logFormatted("RESOURCE", "load VDX request archive={} name={}", archive, name);
    const Result<std::filesystem::path> rlPath = resolveAssetPath(pathFromUtf8(std::string(archive) + ".RL"));
    if (!rlPath.ok()) return makeError(rlPath.error());
    const Result<std::filesystem::path> hvbPath = resolveAssetPath(pathFromUtf8(std::string(archive) + ".HVB"));
    if (!hvbPath.ok()) return makeError(hvbPath.error());
    const std::string rlKey = pathToUtf8(rlPath.value());
    const std::string hvbKey = pathToUtf8(hvbPath.value());

    RlEntry entry;
    MappedFile mapping;
    {
        ArchiveCaches& cache = caches();
        std::lock_guard lock(cache.mutex);
        auto index = cache.indexes.find(rlKey);
        if (index == cache.indexes.end()) {
            Result<std::vector<RlEntry>> read = readRlIndex(rlPath.value(), true);
            if (!read.ok()) return makeError(read.error());
            index = cache.indexes.emplace(rlKey, std::move(read.value())).first;
        }
        const RlEntry* found = nullptr;
        for (const RlEntry& candidate : index->second) {
            if (matchesRlStem(name, candidate)) {
                found = &candidate;
                break;
            }
        }
        if (found == nullptr) return makeError("VDX not found in RL: " + std::string(name));
        entry = *found;
        auto mapped = cache.archives.find(hvbKey);
        if (mapped == cache.archives.end()) {
            Result<MappedFile> opened = mapFileReadOnly(hvbPath.value());
            if (!opened.ok()) return makeError(opened.error());
            mapped = cache.archives.emplace(hvbKey, std::move(opened.value())).first;
        }
        mapping = mapped->second;
    }

    const std::optional<ArchiveView> view = viewMappedRange(mapping, entry.offset, entry.length);
    if (!view) return makeError("VDX entry exceeds HVB bounds: " + std::string(name));
    logFormatted("RESOURCE", "mapped {}/{} offset={} length={} HVB-bytes={}", archive, name, entry.offset,
                 entry.length, mapping.size);
    return parseVdxInArchive(name, view->bytes, view->keepAlive ? view->keepAlive : mapping.data);
}

}  // namespace tavrin
