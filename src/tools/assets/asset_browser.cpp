#include "tools/assets/asset_browser.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/asset_root.h"
#include "core/utf8_path.h"

namespace tavrin {

namespace fs = std::filesystem;

void BrowserResource::reset() {
    index.reset();
    raw.clear();
    video.reset();
    decodedChunk.reset();
    decoded.clear();
}

void AssetBrowser::clearViews() {
    treeNodes.clear();
    browserResource.reset();
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::u16string toLowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

std::u16string widenBytes(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// A file name's bytes as the file system spells them (UTF-8 here, where the
// data files' names are plain ASCII anyway).
std::string nameBytes(const fs::path& path) {
    const std::optional<std::string> text = tryPathToUtf8(path);
    return text ? *text : path.filename().string();
}

}  // namespace

bool rlPathLess(const fs::path& a, const fs::path& b) {
    return toLowerAscii(nameBytes(a.filename())) < toLowerAscii(nameBytes(b.filename()));
}

bool assetEntryLess(const AssetEntry& a, const AssetEntry& b) {
    const std::string nameA = toLowerAscii(a.name);
    const std::string nameB = toLowerAscii(b.name);
    if (nameA != nameB) return nameA < nameB;
    return toLowerAscii(a.archive) < toLowerAscii(b.archive);
}

std::optional<fs::path> findSiblingWithExtension(const fs::path& file, std::string_view extension) {
    const std::string stem = toLowerAscii(nameBytes(file.stem()));
    const std::string wanted = toLowerAscii(extension);
    for (const fs::directory_entry& sibling : fs::directory_iterator(file.parent_path())) {
        if (!sibling.is_regular_file()) continue;
        if (toLowerAscii(nameBytes(sibling.path().stem())) == stem &&
            toLowerAscii(nameBytes(sibling.path().extension())) == wanted) {
            return sibling.path();
        }
    }
    return std::nullopt;
}

std::vector<AssetEntry> listAssetEntries(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        throw std::runtime_error("The selected asset folder does not exist.");
    }
    std::vector<fs::path> rlFiles;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        if (file.is_regular_file() && toLowerAscii(nameBytes(file.path().extension())) == ".rl") {
            rlFiles.push_back(file.path());
        }
    }
    std::sort(rlFiles.begin(), rlFiles.end(), rlPathLess);

    std::vector<AssetEntry> entries;
    for (const fs::path& rl : rlFiles) {
        const std::optional<fs::path> hvb = findSiblingWithExtension(rl, ".hvb");
        if (!hvb) continue;
        Result<std::vector<RlEntry>> index = readRlIndex(rl, true);
        if (!index) continue;
        const std::uint64_t hvbSize = fs::file_size(*hvb);
        const std::string archive = nameBytes(rl.stem());
        for (const RlEntry& entry : index.value()) {
            if (entry.offset > hvbSize || entry.length > hvbSize - entry.offset) continue;
            entries.push_back(AssetEntry{entry.name, archive, *hvb, entry});
        }
    }
    if (entries.empty()) throw std::runtime_error("No matching RL/HVB archive pairs were found.");
    return entries;
}

std::optional<std::string> scanAssetFolder(AssetBrowser& browser, const fs::path& folder) {
    browser.clearViews();
    browser.assetEntries.clear();
    browser.assetFolder.clear();
    try {
        std::vector<AssetEntry> entries = listAssetEntries(folder);
        setAssetRoot(folder);
        browser.assetFolder = getAssetRoot();
        std::stable_sort(entries.begin(), entries.end(), assetEntryLess);
        browser.assetEntries = std::move(entries);
        return std::nullopt;
    } catch (const std::exception& error) {
        browser.assetEntries.clear();
        return std::string(error.what());
    }
}

bool matchesAssetFilter(const AssetBrowser& browser, const AssetEntry& entry) {
    if (browser.filterText.empty()) return true;
    const std::u16string text = toLowerAscii(widenBytes(entry.name + " " + entry.archive));
    return text.find(browser.filterText) != std::u16string::npos;
}

bool isVdxResource(const AssetBrowser& browser, std::uint64_t index) {
    if (index >= browser.assetEntries.size()) return false;
    const std::string name = toLowerAscii(browser.assetEntries[index].name);
    const std::size_t dot = name.rfind('.');
    // As a path extension: a name that is only ".vdx" has none.
    return dot != std::string::npos && dot != 0 && name.substr(dot) == ".vdx";
}

}  // namespace tavrin
