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

// VIDEOREF and VIDEO_TRANSITION_REF; the song references select no video.
bool selectsVideoByReference(std::uint8_t opcode) { return opcode == 0x09 || opcode == 0x1C; }

// Pending edge slot of a SET_HOTSPOT opcode: top 0, bottom 1, right 2, left 3.
std::optional<std::size_t> edgeSlot(std::uint8_t opcode) {
    switch (opcode) {
        case qsxop::setHotspotTop: return 0;
        case qsxop::setHotspotBottom: return 1;
        case qsxop::setHotspotRight: return 2;
        case qsxop::setHotspotLeft: return 3;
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
    if (instruction.opcode != qsxop::setHotspotTop && instruction.opcode != qsxop::setHotspotBottom) {
        h.cursor = fallback->cursor;
    }
}

using Graph = std::vector<std::vector<std::uint32_t>>;
constexpr std::uint32_t noPosition = UINT32_MAX;

// Strongly connected components of the graph restricted to `member` nodes, in
// reverse topological order (a component comes after every component it
// reaches). Iterative, so that a long chain cannot exhaust the stack.
std::vector<std::uint32_t> componentsOf(const Graph& edges, const std::vector<char>& member,
                                        std::vector<std::vector<std::uint32_t>>& components) {
    const std::size_t count = edges.size();
    std::vector<std::uint32_t> index(count, noPosition);
    std::vector<std::uint32_t> lowLink(count, 0);
    std::vector<std::uint32_t> componentOf(count, noPosition);
    std::vector<char> onStack(count, 0);
    std::vector<std::uint32_t> stack;
    std::vector<std::pair<std::uint32_t, std::size_t>> calls;  // node, next edge to follow
    std::uint32_t nextIndex = 0;

    for (std::uint32_t root = 0; root < count; ++root) {
        if (!member[root] || index[root] != noPosition) continue;
        calls.emplace_back(root, 0);
        index[root] = lowLink[root] = nextIndex++;
        stack.push_back(root);
        onStack[root] = 1;
        while (!calls.empty()) {
            auto& [node, edge] = calls.back();
            if (edge < edges[node].size()) {
                const std::uint32_t next = edges[node][edge++];
                if (!member[next]) continue;
                if (index[next] == noPosition) {
                    index[next] = lowLink[next] = nextIndex++;
                    stack.push_back(next);
                    onStack[next] = 1;
                    calls.emplace_back(next, 0);
                } else if (onStack[next]) {
                    lowLink[node] = std::min(lowLink[node], index[next]);
                }
                continue;
            }
            const std::uint32_t finished = node;
            calls.pop_back();
            if (!calls.empty()) {
                const std::uint32_t parent = calls.back().first;
                lowLink[parent] = std::min(lowLink[parent], lowLink[finished]);
            }
            if (lowLink[finished] == index[finished]) {
                const auto id = static_cast<std::uint32_t>(components.size());
                components.emplace_back();
                std::uint32_t popped = noPosition;
                do {
                    popped = stack.back();
                    stack.pop_back();
                    onStack[popped] = 0;
                    componentOf[popped] = id;
                    components.back().push_back(popped);
                } while (popped != finished);
            }
        }
    }
    return componentOf;
}

// The scene candidates are the least fixed point of
//   In(m) = union of Out(n) over the predecessors n of m,
//   Out(n) = {n} when n selects a video, else In(n),
// over the instructions reachable from address 0. Out of a selecting
// instruction does not depend on its input, so the edges into such
// instructions carry nothing; on the remaining graph every node of a strongly
// connected component has the same set, and one pass over the components in
// topological order gives the fixed point directly. That keeps the work near
// (edges x selecting instructions / 64) whatever the shape of the script, where
// a plain work-list can revisit long chains once per video that reaches them.
// The sets are bit sets over the video-selecting instructions.
void findSceneCandidates(QsxAnalysis& analysis, const Graph& successors,
                         const std::vector<std::uint32_t>& positionByAddress) {
    const std::vector<QsxInstruction>& instructions = analysis.instructions;
    const std::size_t count = instructions.size();
    if (count == 0) return;

    std::vector<char> reachable(count, 0);
    std::vector<std::uint32_t> pending = {0};
    reachable[0] = 1;
    while (!pending.empty()) {
        const std::uint32_t n = pending.back();
        pending.pop_back();
        for (const std::uint32_t m : successors[n]) {
            if (!reachable[m]) {
                reachable[m] = 1;
                pending.push_back(m);
            }
        }
    }

    std::vector<std::uint32_t> selectors;  // bit -> instruction position
    std::vector<std::uint32_t> bitOf(count, noPosition);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reachable[i] && instructions[i].selectsVideo()) {
            bitOf[i] = static_cast<std::uint32_t>(selectors.size());
            selectors.push_back(i);
        }
    }
    Graph carrying(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        if (!reachable[n]) continue;
        for (const std::uint32_t m : successors[n]) {
            if (bitOf[m] == noPosition) carrying[n].push_back(m);
        }
    }

    std::vector<std::vector<std::uint32_t>> components;
    const std::vector<std::uint32_t> componentOf = componentsOf(carrying, reachable, components);
    const std::size_t words = (selectors.size() + 63) / 64;
    std::vector<std::vector<std::uint64_t>> in(components.size());  // allocated on first use
    const auto setOf = [&](std::uint32_t component) -> std::vector<std::uint64_t>& {
        if (in[component].empty()) in[component].assign(words, 0);
        return in[component];
    };

    // Which components hold an input loop's start: only their sets are kept.
    std::vector<char> keep(components.size(), 0);
    for (const QsxInputLoop& loop : analysis.inputLoops) {
        const std::uint32_t start = positionByAddress[loop.address];
        if (reachable[start]) keep[componentOf[start]] = 1;
    }

    std::vector<std::uint64_t> single(words, 0);
    for (std::size_t c = components.size(); c-- > 0;) {
        const auto id = static_cast<std::uint32_t>(c);
        const std::vector<std::uint32_t>& nodes = components[c];
        const bool selecting = nodes.size() == 1 && bitOf[nodes[0]] != noPosition;
        const std::vector<std::uint64_t>* out = nullptr;
        if (selecting) {
            std::fill(single.begin(), single.end(), 0);
            single[bitOf[nodes[0]] / 64] = std::uint64_t{1} << (bitOf[nodes[0]] % 64);
            out = &single;
        } else {
            out = &setOf(id);
        }
        for (const std::uint32_t n : nodes) {
            for (const std::uint32_t m : carrying[n]) {
                const std::uint32_t target = componentOf[m];
                if (target == id) continue;
                std::vector<std::uint64_t>& set = setOf(target);
                for (std::size_t w = 0; w < words; ++w) set[w] |= (*out)[w];
            }
        }
        if (!selecting && !keep[id]) std::vector<std::uint64_t>().swap(in[id]);
    }

    for (QsxInputLoop& loop : analysis.inputLoops) {
        const std::uint32_t start = positionByAddress[loop.address];
        if (!reachable[start]) continue;
        const std::vector<std::uint64_t>& set = in[componentOf[start]];
        if (set.empty()) continue;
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
    if (bytes.size() > qsxAddressSpaceSize) {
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
            case qsxop::jmp: case qsxop::ret: case qsxop::endScript: case qsxop::returnScript:
                instruction.fallsThrough = false;
                break;
            default:
                break;
        }
        if (instruction.selectsVideo()) {
            currentVideo = {instruction.videoRef, instruction.videoName};
        }

        if (instruction.opcode == qsxop::inputLoopStart) {
            QsxInputLoop loop;
            loop.address = loop.end = instruction.address;
            loop.videoRef = currentVideo.videoRef;
            loop.videoName = currentVideo.videoName;
            openLoops.push_back(std::move(loop));
        } else if (!openLoops.empty() && instruction.hotspot && !edgeSlot(instruction.opcode)) {
            openLoops.back().hotspots.push_back(*instruction.hotspot);
        }
        if (instruction.opcode == qsxop::inputLoopEnd && !openLoops.empty()) {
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

    // Instruction graph: fall-through, jump targets that land on an
    // instruction, and each closed loop's end back to its start.
    const std::size_t count = analysis.instructions.size();
    std::vector<std::uint32_t> positionByAddress(script.size(), noPosition);
    for (std::size_t i = 0; i < count; ++i) {
        positionByAddress[analysis.instructions[i].address] = static_cast<std::uint32_t>(i);
    }
    const auto positionOf = [&](std::uint16_t address) {
        return address < positionByAddress.size() ? positionByAddress[address] : noPosition;
    };
    Graph successors(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QsxInstruction& instruction = analysis.instructions[i];
        std::vector<std::uint32_t>& next = successors[i];
        if (instruction.fallsThrough && i + 1 < count) next.push_back(static_cast<std::uint32_t>(i + 1));
        for (const std::uint16_t target : instruction.jumpTargets) {
            if (positionOf(target) != noPosition) next.push_back(positionOf(target));
        }
    }
    for (const auto& [end, start] : loopEdges) successors[positionOf(end)].push_back(positionOf(start));
    for (std::vector<std::uint32_t>& next : successors) {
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
    std::vector<std::uint8_t> bytes(qsxAddressSpaceSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw std::runtime_error("Cannot open " + pathToUtf8(path));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return analyseQsxBytes(bytes, path, names, convention);
}

}  // namespace tavrin
