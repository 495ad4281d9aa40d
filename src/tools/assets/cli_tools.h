#pragma once
// The command-line tools of the asset subsystem. Each prints its report on
// standard output and fails by throwing std::runtime_error with the message,
// which main prints as "ERROR: {}" before exiting with 1. A tool that makes
// folders notes them in the run's CreatedFolders, so that the caller can take
// back the empty ones when the run fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/assets/created_folders.h"

namespace tavrin {

// -r: the index as a table and its entry count.
void listRlIndex(const std::string& rlPath);

// -v and -g, and the frame export's loading of a loose VDX.
void validateVdxChunks(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> readVdxFile(const std::string& path);
void printVdxInfo(const std::string& name, std::span<const std::uint8_t> bytes);
void dumpVdxFile(const std::string& path);
void dumpHvbVdxInfo(const std::string& hvbPath);
void extractHvbVdx(const std::string& rlPath, CreatedFolders& made);

// -c: every frame of every cursor as RGBA PNG under STEM_HVB/0xOFFSET/PNG.
void extractCursorPngs(const std::string& archivePath, CreatedFolders& made);

// -p: frames as PNG (or raw RGB24) and the sound as WAV beside the VDX.
void exportVdxFrames(const std::string& vdxPath, bool raw, CreatedFolders& made);
void writeWav(const std::filesystem::path& path, std::span<const std::uint8_t> pcm);
// -p ... video: a lossless MKV of the exported PNG frames through ffmpeg,
// then a looping preview through ffplay.
void makeVdxVideo(const std::filesystem::path& folder, double frameRate);

// -x: the song as a MIDI file SONG.mid in the current folder.
void writeMidiFile(std::span<const std::uint8_t> midi, const std::string& songName);
// The whole -x tool: looks the song up in the data folder's XMI.RL and
// extracts or plays it. Returns the exit code of the failures it reports
// itself (1); a failing step throws.
int runXmiTool(const std::string& song, const std::string& action);

// Helpers shared by the tools.
void printLine(const std::string& text);
void printErrorLine(const std::string& text);
// Writes the whole file or throws "Cannot write " + path, removing what was
// partly written.
void writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tavrin
