// WAV, MIDI and video files of the -p and -x tools.

#include <array>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"
#include "tools/assets/external_program.h"
#include "tools/assets/output_names.h"

namespace tavrin {
namespace {

void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ffmpeg reads '%' in an input file name as the start of a number pattern;
// "%%" is a literal '%'.
std::string escapePercent(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    return out;
}

}  // namespace

void writeWav(const std::filesystem::path& path, std::span<const std::uint8_t> pcm) {
    if (pcm.size() > std::numeric_limits<std::uint32_t>::max() - 36u) {
        throw std::runtime_error("Sound track is too large for a WAV file: " + pathToUtf8(path));
    }
    const auto count = static_cast<std::uint32_t>(pcm.size());
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16,  0,   0,   0,   1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0,
                                      1,   0,   8,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    putU32(&file[4], count + 36);
    putU32(&file[40], count);
    file.insert(file.end(), pcm.begin(), pcm.end());
    writeWholeFile(path, file);
}

void writeMidiFile(std::span<const std::uint8_t> midi, const std::string& songName) {
    // The song name comes from the index: it must name one file here.
    if (!isSafeOutputName(songName)) throw std::runtime_error("Invalid song file name: " + songName);
    writeWholeFile(pathFromUtf8(songName + ".mid"), midi);
    printLine(fmt::format("Wrote: {}.mid", songName));
}

void makeVdxVideo(const std::filesystem::path& folder, double frameRate) {
    const Result<int> version = runExternalProgram("ffmpeg", {"-version"});
    if (!version.ok() || version.value() != 0) throw std::runtime_error("FFmpeg is not installed or not in PATH");

    const std::filesystem::path normal = folder.lexically_normal();
    const std::string name = pathToUtf8(normal.filename());
    const std::filesystem::path frames = (std::filesystem::current_path() / normal).lexically_normal();
    std::error_code error;
    if (!std::filesystem::is_directory(frames, error)) {
        throw std::runtime_error("PNG directory does not exist: " + pathToUtf8(frames));
    }
    bool anyPng = false;
    for (const auto& entry : std::filesystem::directory_iterator(frames, error)) {
        const std::filesystem::path extension = entry.path().extension();
        if (extension == ".png" || extension == ".PNG") {
            anyPng = true;
            break;
        }
    }
    if (!anyPng) throw std::runtime_error("No PNG files found in directory: " + pathToUtf8(frames));

    const std::string pattern = escapePercent(pathToUtf8(frames / pathFromUtf8(name))) + "_%04d.png";
    const std::string output = pathToUtf8(frames / pathFromUtf8(name + ".mkv"));
    const std::string rate = fmt::format("{:.6f}", frameRate);
    const Result<int> encoded = runExternalProgram(
        "ffmpeg", {"-nostdin", "-y", "-framerate", rate, "-start_number", "1", "-i", pattern, "-c:v", "libx265",
                   "-crf", "0", "-pix_fmt", "rgb24", output});
    if (!encoded.ok() || encoded.value() != 0) throw std::runtime_error("FFmpeg command failed");

    const Result<int> preview = runExternalProgram("ffplay", {"-loop", "0", output});
    if (!preview.ok() || preview.value() != 0) {
        throw std::runtime_error("ffplay preview failed; MKV was created at " + output);
    }
}

}  // namespace tavrin
