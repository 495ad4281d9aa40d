#include "tools/script/qsx_analyser.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utf8_path.h"
#include "script/hotspot_defaults.h"
#include "script/qsx_hotspots.h"
#include "script/qsx_opcodes.h"

namespace tavrin {
namespace {

constexpr std::uint8_t opInputLoopStart = 0x0B;
constexpr std::uint8_t opInputLoopEnd = 0x13;
constexpr std::uint8_t opJmp = 0x15;
constexpr std::uint8_t opRet = 0x17;
constexpr std::uint8_t opEndScript = 0x2A;
constexpr std::uint8_t opReturnScript = 0x43;
constexpr std::uint8_t opSetHotspotTop = 0x2C;
constexpr std::uint8_t opSetHotspotBottom = 0x2D;
constexpr std::uint8_t opSetHotspotRight = 0x44;
constexpr std::uint8_t opSetHotspotLeft = 0x45;

// VIDEOREF and VIDEO_TRANSITION_REF; the song references select no video.
bool selectsVideoByReference(std::uint8_t opcode) { return opcode == 0x09 || opcode == 0x1C; }

// Pending edge slot of a SET_HOTSPOT opcode: top 0, bottom 1, right 2, left 3.
std::optional<std::size_t> edgeSlot(std::uint8_t opcode) {
    switch (opcode) {
        case opSetHotspotTop: return 0;
        case opSetHotspotBottom: return 1;
        case opSetHotspotRight: return 2;
        case opSetHotspotLeft: return 3;
        default: return std::nullopt;
    }
}

// Reads operands from a cursor over the script. The cursor is a full-width
// offset: it never wraps, whatever the script's size.
class OperandReader {
public:
    explicit OperandReader(std::span<const std::uint8_t> script, std::size_t position)
        : script_(script), position_(position) {}

    std::size_t position() const { return position_; }

    std::uint8_t byte() {
        if (position_ >= script_.size()) {
            throw std::runtime_error(fmt::format("truncated operand at 0x{:04X}", position_));
        }
        return script_[position_++];
    }

    std::uint16_t word() {
        const std::uint8_t low = byte();
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(low | high << 8);
    }

    struct Token {
        std::string text;
        std::uint8_t endByte = 0;
    };

    // One value: an immediate digit, '#' and a letter variable, or (with grid
    // references on) '|' and a row and a column token.
    Token token(bool gridReferences) {
        const std::uint8_t b = byte();
        const std::uint8_t c = b & 0x7F;
        if (gridReferences && c == '|') {
            const Token row = token(false);
            const Token column = token(false);
            return {fmt::format("grid[{},{}]", row.text, column.text), column.endByte};
        }
        if (c == '#') {
            const std::uint8_t letter = byte();
            return {fmt::format("v[0x{:03X}]", letterVariable(letter)), letter};
        }
        return {fmt::format("{}", static_cast<std::uint8_t>(c - 0x30)), b};
    }

    std::string valueList() {
        std::string text = "[";
        for (bool first = true;; first = false) {
            const Token item = token(true);
            if (!first) text += ", ";
            text += item.text;
            if (item.endByte & 0x80) break;
        }
        return text + "]";
    }

    std::string maskedBytes(std::uint8_t mask) {
        std::string text = "[";
        for (bool first = true;; first = false) {
            const std::uint8_t b = byte();
            if (!first) text += ", ";
            text += fmt::format("0x{:02X}", static_cast<std::uint8_t>(b & mask));
            if (b & 0x80) break;
        }
        return text + "]";
    }

    std::string string(bool substitutions) {
        std::string text;
        for (;;) {
            const std::uint8_t ch = byte();
            if (ch == 0) return text;
            if (substitutions && ch == '#') {
                text += fmt::format("{{v{:03X}}}", letterVariable(byte()));
            } else if (substitutions && ch == '|') {
                const Token row = token(false);
                const Token column = token(false);
                text += "{grid:" + row.text + "," + column.text + "}";
            } else if (ch < 0x20 || ch > 0x7E) {
                text += fmt::format("\\x{:02x}", ch);
            } else {
                text += static_cast<char>(ch);
            }
        }
    }

private:
    static int letterVariable(std::uint8_t letter) { return static_cast<int>(letter & 0x7F) - 97; }

    std::span<const std::uint8_t> script_;
    std::size_t position_;
};

struct OpenLoop {
    QsxInputLoop loop;
};

struct CurrentVideo {
    std::optional<std::uint16_t> videoRef;
    std::string videoName;
};

QsxInstruction decodeInstruction(std::span<const std::uint8_t> script, std::size_t address,
                                 const RlNameIndex& names, std::size_t& next) {
    QsxInstruction instruction;
    instruction.address = static_cast<std::uint16_t>(address);
    instruction.rawOpcode = script[address];
    instruction.opcode = instruction.rawOpcode & 0x7F;
    const bool flag = (instruction.rawOpcode & 0x80) != 0;
    if (instruction.opcode >= qsxNamedOpcodeCount) {
        throw std::runtime_error(fmt::format("Unknown opcode 0x{:02X} at 0x{:04X}", instruction.opcode, address));
    }
    const QsxOpcodeInfo& info = qsxOpcodeInfo(instruction.opcode);
    instruction.name = std::string(info.name);

    OperandReader reader(script, address + 1);
    std::vector<std::string> texts;
    QsxHotspot hotspot;
    for (const QsxOperand& operand : std::span(info.operands).first(info.operandCount)) {
        switch (operand.kind) {
            case QsxOperandKind::byte: {
                const std::uint8_t value = reader.byte();
                texts.push_back(fmt::format("{}=0x{:02X}", operand.name, value));
                if (operand.name == "cursor") hotspot.cursor = value;
                break;
            }
            case QsxOperandKind::word: {
                const std::uint16_t value = reader.word();
                texts.push_back(fmt::format("{}=0x{:04X}", operand.name, value));
                if (operand.name == "left") hotspot.left = value;
                if (operand.name == "top") hotspot.top = value;
                if (operand.name == "right") hotspot.right = value;
                if (operand.name == "bottom") hotspot.bottom = value;
                break;
            }
            case QsxOperandKind::dec:
                texts.push_back(fmt::format("{}={}", operand.name, reader.word()));
                break;
            case QsxOperandKind::var: {
                const unsigned index = flag ? reader.byte() : reader.word();
                texts.push_back(fmt::format("{}=v[0x{:03X}]", operand.name, index));
                break;
            }
            case QsxOperandKind::target: {
                const std::uint16_t target = reader.word();
                texts.push_back(fmt::format("target=0x{:04X}", target));
                instruction.jumpTargets.push_back(target);
                hotspot.target = target;
                break;
            }
            case QsxOperandKind::ref: {
                const std::uint16_t reference = reader.word();
                texts.push_back("ref=" + videoRefText(reference, names));
                if (selectsVideoByReference(instruction.opcode)) instruction.videoRef = reference;
                break;
            }
            case QsxOperandKind::ref32: {
                const std::uint16_t low = reader.word();
                const std::uint16_t high = reader.word();
                texts.push_back(fmt::format("ref=0x{:08X}", static_cast<std::uint32_t>(high) << 16 | low));
                break;
            }
            case QsxOperandKind::values:
                texts.push_back("values=" + reader.valueList());
                break;
            case QsxOperandKind::xorBytes:
                texts.push_back("xor=" + reader.maskedBytes(qsxXorOperandMask));
                break;
            case QsxOperandKind::name: {
                std::string text = reader.string(true);
                texts.push_back("name=\"" + text + "\"");
                instruction.videoName = std::move(text);
                break;
            }
            case QsxOperandKind::filename:
                texts.push_back("filename=\"" + reader.string(false) + "\"");
                break;
            case QsxOperandKind::token:
                texts.push_back(std::string(operand.name) + reader.token(false).text);
                break;
        }
    }
    next = reader.position();
    instruction.bytes.assign(script.begin() + static_cast<std::ptrdiff_t>(address),
                             script.begin() + static_cast<std::ptrdiff_t>(next));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) instruction.operandText += ", ";
        instruction.operandText += texts[i];
    }
    if (isLoopHotspotOpcode(instruction.opcode) || edgeSlot(instruction.opcode)) {
        hotspot.address = instruction.address;
        hotspot.opcodeName = instruction.name;
        instruction.hotspot = hotspot;
    }
    return instruction;
}

void applyHotspotDefaults(QsxInstruction& instruction, int convention) {
    if (!instruction.hotspot) return;
    const std::optional<HotspotDefault> fallback = hotspotDefaults(instruction.opcode, convention);
    if (!fallback) return;
    QsxHotspot& h = *instruction.hotspot;
    h.left = fallback->left;
    h.top = fallback->top;
    h.right = fallback->right;
    h.bottom = fallback->bottom;
    // The top and bottom edges carry their own cursor operand.
    if (instruction.opcode != opSetHotspotTop && instruction.opcode != opSetHotspotBottom) {
        h.cursor = fallback->cursor;
    }
}

// Least fixed point of In(m) = union of Out(n) over the predecessors n, with
// Out(n) = {n} for a video-selecting instruction and In(n) otherwise. The sets
// are bit sets over the video-selecting instructions only.
void findSceneCandidates(QsxAnalysis& analysis, const std::vector<std::vector<std::size_t>>& successors,
                         const std::vector<std::optional<std::size_t>>& positionByAddress) {
    const std::vector<QsxInstruction>& instructions = analysis.instructions;
    const std::size_t count = instructions.size();
    if (count == 0) return;

    std::vector<std::size_t> selectors;  // bit index -> instruction position
    std::vector<std::size_t> bitOf(count, SIZE_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        if (instructions[i].selectsVideo()) {
            bitOf[i] = selectors.size();
            selectors.push_back(i);
        }
    }
    const std::size_t words = (selectors.size() + 63) / 64;
    std::vector<std::uint64_t> in(count * words, 0);
    std::vector<std::uint64_t> out(words);
    std::vector<char> queued(count, 0);
    std::vector<char> visited(count, 0);
    std::vector<std::size_t> queue;  // first in, first out through `head`
    std::size_t head = 0;
    queue.push_back(0);
    queued[0] = visited[0] = 1;

    while (head < queue.size()) {
        const std::size_t n = queue[head++];
        if (head > 4096 && head * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        queued[n] = 0;
        if (bitOf[n] != SIZE_MAX) {
            std::fill(out.begin(), out.end(), 0);
            out[bitOf[n] / 64] = std::uint64_t{1} << (bitOf[n] % 64);
        } else {
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(n * words), words, out.begin());
        }
        for (const std::size_t m : successors[n]) {
            bool grew = false;
            std::uint64_t* target = in.data() + m * words;
            for (std::size_t w = 0; w < words; ++w) {
                const std::uint64_t merged = target[w] | out[w];
                if (merged != target[w]) {
                    target[w] = merged;
                    grew = true;
                }
            }
            if ((grew || !visited[m]) && !queued[m]) {
                queue.push_back(m);
                queued[m] = 1;
            }
            visited[m] = 1;
        }
    }

    for (QsxInputLoop& loop : analysis.inputLoops) {
        const std::size_t start = *positionByAddress[loop.address];
        const std::uint64_t* set = in.data() + start * words;
        for (std::size_t bit = 0; bit < selectors.size(); ++bit) {
            if (!(set[bit / 64] >> (bit % 64) & 1)) continue;
            const QsxInstruction& selector = instructions[selectors[bit]];
            loop.candidates.push_back({selector.address, selector.videoRef, selector.videoName, selector.name});
        }
    }
}

}  // namespace

QsxAnalysis analyseQsxBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& path,
                            const RlNameIndex& names, int convention) {
    if (bytes.size() > qsxMaxScriptSize) {
        throw std::runtime_error("QSX exceeds the 16-bit script address space");
    }
    QsxAnalysis analysis;
    analysis.path = path;
    analysis.convention = convention;
    analysis.bytes.assign(bytes.begin(), bytes.end());
    const std::span<const std::uint8_t> script(analysis.bytes);

    std::vector<QsxInputLoop> openLoops;  // innermost last
    std::array<std::optional<QsxHotspot>, 4> pendingEdgeHotspots;  // top, bottom, right, left
    CurrentVideo currentVideo;
    // Loop end address -> loop start address, for the back edge of the graph.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> loopEdges;

    std::size_t address = 0;
    while (address < script.size()) {
        std::size_t next = address;
        QsxInstruction instruction = decodeInstruction(script, address, names, next);
        applyHotspotDefaults(instruction, convention);

        if (const std::optional<std::size_t> slot = edgeSlot(instruction.opcode)) {
            if (instruction.hotspot->target == 0) instruction.jumpTargets.clear();
            pendingEdgeHotspots[*slot] = instruction.hotspot;
        }
        switch (instruction.opcode) {
            case opJmp: case opRet: case opEndScript: case opReturnScript:
                instruction.fallsThrough = false;
                break;
            default:
                break;
        }
        if (instruction.selectsVideo()) {
            currentVideo = {instruction.videoRef, instruction.videoName};
        }

        if (instruction.opcode == opInputLoopStart) {
            QsxInputLoop loop;
            loop.address = loop.end = instruction.address;
            loop.videoRef = currentVideo.videoRef;
            loop.videoName = currentVideo.videoName;
            openLoops.push_back(std::move(loop));
        } else if (!openLoops.empty() && instruction.hotspot && !edgeSlot(instruction.opcode)) {
            openLoops.back().hotspots.push_back(*instruction.hotspot);
        }
        if (instruction.opcode == opInputLoopEnd && !openLoops.empty()) {
            QsxInputLoop& loop = openLoops.back();
            const std::array<std::size_t, 4> order =
                convention == 0 ? std::array<std::size_t, 4>{0, 1, 2, 3} : std::array<std::size_t, 4>{0, 1, 3, 2};
            for (const std::size_t slot : order) {
                const std::optional<QsxHotspot>& edge = pendingEdgeHotspots[slot];
                if (edge && edge->target != 0) loop.hotspots.push_back(*edge);
            }
            loop.end = instruction.address;
            loopEdges.emplace_back(loop.end, loop.address);
            analysis.inputLoops.push_back(std::move(loop));
            openLoops.pop_back();
        }

        analysis.instructions.push_back(std::move(instruction));
        address = next;
    }
    std::stable_sort(analysis.inputLoops.begin(), analysis.inputLoops.end(),
                     [](const QsxInputLoop& a, const QsxInputLoop& b) { return a.address < b.address; });

    // Instruction graph.
    const std::size_t count = analysis.instructions.size();
    std::vector<std::optional<std::size_t>> positionByAddress(qsxMaxScriptSize);
    for (std::size_t i = 0; i < count; ++i) positionByAddress[analysis.instructions[i].address] = i;
    std::vector<std::vector<std::size_t>> successors(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QsxInstruction& instruction = analysis.instructions[i];
        std::vector<std::size_t>& next = successors[i];
        if (instruction.fallsThrough && i + 1 < count) next.push_back(i + 1);
        for (const std::uint16_t target : instruction.jumpTargets) {
            if (positionByAddress[target]) next.push_back(*positionByAddress[target]);
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
    }
    for (const auto& [end, start] : loopEdges) {
        std::vector<std::size_t>& next = successors[*positionByAddress[end]];
        next.push_back(*positionByAddress[start]);
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
    }

    findSceneCandidates(analysis, successors, positionByAddress);
    return analysis;
}

QsxAnalysis analyseQsxScript(const std::filesystem::path& path, const RlNameIndex& names, int convention) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open " + pathToUtf8(path));
    // Read at most one byte past the limit: an oversized file is refused
    // without being loaded whole.
    std::vector<std::uint8_t> bytes(qsxMaxScriptSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw std::runtime_error("Cannot open " + pathToUtf8(path));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return analyseQsxBytes(bytes, path, names, convention);
}

}  // namespace tavrin
