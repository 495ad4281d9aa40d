// -p: a loose VDX's frames as PNG or raw RGB24, and its sound as WAV.

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"
#include "tools/assets/png_file.h"
#include "video/vdx.h"
#include "video/vdx_decode.h"

namespace tavrin {

void exportVdxFrames(const std::string& vdxPath, bool raw, CreatedFolders& made) {
    VdxVideo video = parseVdxFromVector(vdxPath, readVdxFile(vdxPath));
    decodeVdxFrames(video);

    const std::filesystem::path file = pathFromUtf8(vdxPath);
    const std::string stem = pathToUtf8(file.stem());
    const std::filesystem::path folder = file.parent_path() / file.stem();
    made.createDirectory(folder);

    if (!video.pcm.empty()) {
        const std::filesystem::path wav = folder / pathFromUtf8(stem + ".wav");
        printLine("Writing: " + pathToUtf8(wav));
        writeWav(wav, video.pcm);
    }

    const std::size_t frameBytes = static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height);
    for (std::size_t i = 0; i < video.rgbFrames.size(); ++i) {
        const std::string base = stem + "_" + fmt::format("{:04}", i + 1);
        const std::vector<std::uint8_t>& rgb = *video.rgbFrames[i];
        if (raw) {
            const std::filesystem::path path = folder / pathFromUtf8(base + ".raw");
            printLine("Writing: " + pathToUtf8(path));
            writeWholeFile(path, rgb);
            continue;
        }
        const std::filesystem::path path = folder / pathFromUtf8(base + ".png");
        printLine("Writing: " + pathToUtf8(path));
        const VdxBuffer& indices = i < video.indexFrames.size() ? video.indexFrames[i] : VdxBuffer{};
        if (indices && !indices->empty() && indices->size() == frameBytes && i < video.framePalettes.size()) {
            std::vector<RgbTriple> palette(256);
            for (std::size_t c = 0; c < palette.size(); ++c) {
                palette[c] = {video.framePalettes[i][c * 3], video.framePalettes[i][c * 3 + 1],
                              video.framePalettes[i][c * 3 + 2]};
            }
            writePngWithPalette(pathToUtf8(path), *indices, video.width, video.height, false, palette);
        } else {
            writePng(pathToUtf8(path), rgb, video.width, video.height, false);
        }
    }
}

}  // namespace tavrin
