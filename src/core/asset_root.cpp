#include "core/asset_root.h"

#include <stdexcept>
#include <system_error>

#include "core/ascii.h"
#include "core/utf8_path.h"

namespace tavrin {

namespace fs = std::filesystem;

std::filesystem::path defaultAssetRoot() {
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    if (ec) return fs::path(".");
    // exists/is_directory use the file system's own name comparison, so on
    // Windows "script.qsx" or "zkw" on disk count as well.
    if (fs::exists(current / pathFromUtf8(mainScriptFileName), ec)) return current;
    ec.clear();
    const fs::path sub = current / pathFromUtf8(dataSubfolderName);
    if (fs::is_directory(sub, ec)) return sub;
    return current;
}

GuardedPath assetRootDir(defaultAssetRoot());

std::filesystem::path getAssetRoot() { return assetRootDir.load(); }

void setAssetRoot(const std::filesystem::path& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        throw std::runtime_error("Asset root is not a directory: " + pathToUtf8(path));
    }
    fs::path absolute = fs::absolute(path, ec);
    if (ec) throw std::runtime_error("Asset root is not a directory: " + pathToUtf8(path));
    assetRootDir.store(std::move(absolute));
}

namespace {

// True when a relative name stays inside the folder it is joined to.
bool staysInside(const fs::path& name) {
    if (name.has_root_name() || name.has_root_directory()) return false;
    int depth = 0;
    for (const fs::path& part : name) {
        const fs::path::string_type& text = part.native();
        if (text.empty() || part == ".") continue;
        if (part == "..") {
            if (--depth < 0) return false;
        } else {
            ++depth;
        }
    }
    return true;
}

}  // namespace

Result<std::filesystem::path> resolveAssetPath(const std::filesystem::path& name) {
    if (name.is_absolute()) return name;
    // One copy for the whole lookup: a root replaced meanwhile does not mix
    // two folders into one answer.
    const fs::path root = assetRootDir.load();
    if (!staysInside(name)) {
        return makeError("Data file name leaves the data root: " + pathToUtf8(name));
    }
    const fs::path direct = root / name;
    std::error_code ec;
    const fs::file_status status = fs::status(direct, ec);
    if (ec && status.type() != fs::file_type::not_found) {
        return makeError("Cannot examine data file " + pathToUtf8(direct) + ": " + ec.message());
    }
    if (fs::is_regular_file(status)) return direct;
    if (fs::exists(status)) {
        return makeError("Data file is not a regular file: " + pathToUtf8(direct));
    }

    const std::string wanted = asciiLower(pathToUtf8(name.filename()));
    fs::directory_iterator it(root, ec);
    if (ec) return makeError("Cannot list data root " + pathToUtf8(root) + ": " + ec.message());
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const auto entryName = tryPathToUtf8(it->path().filename());
        if (entryName && asciiLower(*entryName) == wanted) return it->path();
    }
    if (ec) return makeError("Cannot list data root " + pathToUtf8(root) + ": " + ec.message());
    return direct;
}

std::optional<std::filesystem::path> findFileCaseInsensitive(const std::filesystem::path& directory,
                                                            std::string_view name) {
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) return std::nullopt;
    const std::string wanted = asciiLower(name);
    fs::directory_iterator it(directory, ec);
    if (ec) return std::nullopt;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const auto entryName = tryPathToUtf8(it->path().filename());
        if (entryName && asciiLower(*entryName) == wanted) return it->path();
    }
    return std::nullopt;
}

}  // namespace tavrin
