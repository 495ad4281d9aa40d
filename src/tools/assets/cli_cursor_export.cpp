// -c: writes every frame of every cursor in the cursor archive as a PNG.

#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"
#include "tools/assets/png_file.h"
#include "video/cursors.h"

namespace tavrin {

void extractCursorPngs(const std::string& archivePath, CreatedFolders& made) {
    const std::filesystem::path path = pathFromUtf8(archivePath);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("Cannot open cursor archive: " + archivePath);
    const std::streamoff size = in.tellg();
    if (size < 0) throw std::runtime_error("Cannot open cursor archive: " + archivePath);
    std::vector<std::uint8_t> archive(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(archive.data()), static_cast<std::streamsize>(archive.size()))) {
        throw std::runtime_error("Cannot open cursor archive: " + archivePath);
    }
    if (archive.size() < cursorPaletteBlockBytes) {
        throw std::runtime_error("ROB.HVB is too small to contain the cursor palettes");
    }

    // The tree goes into the current folder, wherever the archive is.
    const std::filesystem::path root = pathFromUtf8(pathToUtf8(path.stem()) + "_HVB");
    made.createDirectories(root);
    bool anyFailed = false;
    for (std::size_t row = 0; row < cursorBlobTable.size(); ++row) {
        const CursorBlobRow& blob = cursorBlobTable[row];
        printLine("");
        printLine(fmt::format("[Processing Cursor {}] Offset: 0x{:X}", row, blob.offset));
        const std::filesystem::path folder = root / fmt::format("0x{:05X}", blob.offset) / "PNG";
        made.createDirectories(folder);
        try {
            const CursorImage image = decodeCursorBlob(cursorBlobSpan(archive, row));
            const std::size_t paletteStart =
                archive.size() - cursorPaletteBlockBytes + cursorPaletteBytes * std::size_t{blob.palette};
            if (paletteStart + cursorPaletteBytes > archive.size()) {
                throw std::runtime_error("Palette offset out of bounds");
            }
            const std::span<const std::uint8_t> palette(archive.data() + paletteStart, cursorPaletteBytes);
            const int digits = image.frameCount > 99 ? 3 : 2;
            for (std::size_t frame = 0; frame < image.frameCount; ++frame) {
                const std::vector<std::uint8_t> rgba = cursorFrameToRgba(image, frame, palette);
                const std::string name = fmt::format("{:0>{}}.png", frame, digits);
                writePng(pathToUtf8(folder / name), rgba, image.width, image.height, true);
                printLine("  Wrote: " + name);
            }
        } catch (const std::exception& error) {
            printErrorLine(std::string("FAILED: ") + error.what());
            anyFailed = true;
        }
    }
    if (anyFailed) throw std::runtime_error("One or more cursor extractions failed");
}

}  // namespace tavrin
