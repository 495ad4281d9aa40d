#include "tools/assets/resource_actions.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/asset_root.h"
#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t copyPiece = 65536;
}

ResourceSaveDialog resourceSaveDialog(const AssetBrowser& browser, std::uint64_t index) {
    ResourceSaveDialog dialog;
    if (index >= browser.assetEntries.size()) return dialog;
    dialog.initialName = browser.assetEntries[index].name.substr(0, 259);
    if (isVdxResource(browser, index)) {
        dialog.filter = std::u16string(u"VDX files (*.vdx)\0*.vdx\0All files (*.*)\0*.*\0\0", 45);
        dialog.title = u"Save VDX As";
        dialog.defaultExtension = u"vdx";
    } else {
        dialog.filter = std::u16string(u"All files (*.*)\0*.*\0\0", 21);
        dialog.title = u"Save Resource As";
    }
    return dialog;
}

std::string copyResourceToFile(const AssetEntry& entry, const fs::path& output) {
    std::ifstream in(entry.archivePath, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open " + pathToUtf8(entry.archivePath));
    in.seekg(static_cast<std::streamoff>(entry.entry.offset));
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create the selected output file.");
    std::vector<char> piece(copyPiece);
    std::uint64_t remaining = entry.entry.length;
    while (remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(copyPiece, remaining));
        if (!in) throw std::runtime_error("The HVB resource ended unexpectedly.");
        in.read(piece.data(), static_cast<std::streamsize>(want));
        if (static_cast<std::size_t>(in.gcount()) != want) {
            throw std::runtime_error("The HVB resource ended unexpectedly.");
        }
        if (!out.write(piece.data(), static_cast<std::streamsize>(want))) {
            throw std::runtime_error("Writing the selected output file failed.");
        }
        remaining -= want;
    }
    out.close();
    if (!out) throw std::runtime_error("Writing the selected output file failed.");
    return "Saved original " + entry.name + " bytes.";
}

std::string notAVdxResourceText(const AssetEntry& entry) {
    return entry.name +
           " is not a VDX resource. The browser lists every ZKW asset; bitmap preview uses the existing VDX decoder.";
}

CursorPageState cursorPageState() {
    const Result<fs::path> path = resolveAssetPath("ROB.HVB");
    // A root that cannot be read is reported, not taken for a missing file.
    if (!path) return CursorPageState{"Error: " + path.error(), false};
    std::error_code ec;
    const bool exists = fs::exists(path.value(), ec);
    if (ec) return CursorPageState{"Error: " + ec.message(), false};
    if (exists) return CursorPageState{"ROB.HVB found. Click Extract to export cursor images.", true};
    return CursorPageState{"ROB.HVB not found!", false};
}

std::string extractCursorsFromDataRoot() {
    try {
        const Result<fs::path> path = resolveAssetPath("ROB.HVB");
        if (!path) throw std::runtime_error(path.error());
        // The page keeps what a run made, as it always has: only the command
        // line takes back the empty folders of a failed run.
        CreatedFolders made;
        extractCursorPngs(pathToUtf8(path.value()), made);
        return "Extraction complete!";
    } catch (const std::exception& error) {
        return std::string("Error: ") + error.what();
    }
}

}  // namespace tavrin
