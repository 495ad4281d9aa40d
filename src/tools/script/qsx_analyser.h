#pragma once
// Static analysis of a compiled QSX script: every instruction decoded in
// address order, the input loops with their hotspots, and for each loop the
// videos that can be on screen when it is reached (its scene candidates).
// The script is never run and never changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/script/rl_name_table.h"

namespace tavrin {

// A clickable rectangle of an input loop, in the 640x480 game screen with
// inclusive extents.
struct QsxHotspot {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 0;
    std::uint16_t bottom = 0;
    std::uint16_t target = 0;
    std::uint8_t cursor = 0;
    std::uint16_t address = 0;  // of the defining instruction
    std::string opcodeName;

    friend bool operator==(const QsxHotspot&, const QsxHotspot&) = default;
};

struct QsxInstruction {
    std::uint16_t address = 0;
    std::uint8_t rawOpcode = 0;  // as stored; bit 7 is the flag bit
    std::uint8_t opcode = 0;     // bit 7 cleared
    std::vector<std::uint8_t> bytes;  // opcode byte through the last operand byte
    std::string name;
    std::string operandText;  // operand texts joined with ", "
    std::optional<std::uint16_t> videoRef;
    std::string videoName;
    std::vector<std::uint16_t> jumpTargets;  // in operand order
    bool fallsThrough = true;
    std::optional<QsxHotspot> hotspot;

    bool selectsVideo() const { return videoRef.has_value() || !videoName.empty(); }
};

struct SceneCandidate {
    std::uint16_t address = 0;  // of the instruction that selects the video
    std::optional<std::uint16_t> videoRef;
    std::string videoName;
    std::string opcodeName;

    friend bool operator==(const SceneCandidate&, const SceneCandidate&) = default;
};

struct QsxInputLoop {
    std::uint16_t address = 0;  // INPUTLOOPSTART
    std::uint16_t end = 0;      // the INPUTLOOPEND that closed it
    // The last video selected before the INPUTLOOPSTART in address order.
    std::optional<std::uint16_t> videoRef;
    std::string videoName;
    std::vector<SceneCandidate> candidates;
    std::vector<QsxHotspot> hotspots;  // own hotspots, then the edge hotspots
};

struct QsxAnalysis {
    std::filesystem::path path;
    int convention = 0;  // hotspot convention: 0 dos, anything else windows
    std::vector<std::uint8_t> bytes;
    std::vector<QsxInstruction> instructions;
    std::vector<QsxInputLoop> inputLoops;  // closed loops, by start address
};

// The script tools read and write scripts up to the whole 16-bit address
// space: every byte, up to address 0xFFFF, can be listed and assembled. (The
// interpreter stops one byte short, so that a return address behind the last
// instruction still fits in 16 bits.)
inline constexpr std::size_t qsxAddressSpaceSize = 0x10000;

// Reads and analyses the script file. Throws std::runtime_error with the
// final message ("Cannot open ", the size limit, an unknown opcode or a
// truncated operand); no partial result.
QsxAnalysis analyseQsxScript(const std::filesystem::path& path, const RlNameIndex& names, int convention);

// The same over bytes already in memory; path is only recorded.
QsxAnalysis analyseQsxBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& path,
                            const RlNameIndex& names, int convention);

}  // namespace tavrin
