#pragma once
// The QSX script virtual machine: the script being run, the 1315-byte variable
// space the game's scripts use as their memory, the call stack, the input loop
// the last run stopped at, the videos and commands of the current run, the edge
// hotspots, the random generator and the microscope opponent's state.
//
// The runtime is a plain value: copies share the mapped scripts and copy
// everything else. It is used on the main thread only, except
// `resolveResource`, which reads only the data directory. Nothing here throws
// to the engine: every failure comes back as an error text.
//
// Where the pieces live: qsx_runtime.cpp (record, random generator, results),
// qsx_execute.cpp (execution loop), qsx_instructions.cpp (instruction set),
// qsx_operands.cpp (values and name strings), qsx_opcodes.cpp (instruction
// table and lengths); loading and child scripts, saves, resource references,
// boot/follow/SOLVE, input loops and the microscope opponent each in their own
// file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_root.h"
#include "core/result.h"
#include "script/microscope_opponent.h"
#include "script/qsx_hotspots.h"
#include "script/qsx_results.h"

namespace tavrin {

inline constexpr std::size_t qsxVariableCount = 1315;      // variables 0 to 0x522
inline constexpr std::size_t qsxCallStackSize = 32;
inline constexpr std::uint32_t qsxStepLimit = 100000;      // instructions per run
inline constexpr std::size_t qsxSaveSlotCount = 10;
inline constexpr std::size_t qsxChildSavedFirst = 0x107;   // variables a child cannot change for good
inline constexpr std::size_t qsxChildSavedCount = 384;     // 0x107 to 0x286

// Variables with a fixed role.
inline constexpr std::size_t qsxVarReturnValue = 0x102;    // RET and RETURNSCRIPT
inline constexpr std::size_t qsxVarInstructionCounter = 0x103;
inline constexpr std::size_t qsxVarSaveCount = 0x104;      // CHECK_VALID_SAVES
inline constexpr std::size_t qsxVarCdResult = 0x106;       // GETCD
inline constexpr std::size_t qsxVarGridFirst = 25;         // the 10x10 grid, also the 7x7 microscope board

// Save formats (saveFormatMode 0 probes each slot).
inline constexpr std::int32_t qsxSaveFormatFull = 1;   // "save.{}", 1315 bytes
inline constexpr std::int32_t qsxSaveFormatShort = 2;  // "divu.{}", 1024 bytes

// Hotspot and microscope policies.
inline constexpr std::int32_t qsxPolicyDos = 0;
inline constexpr std::int32_t qsxPolicyWindows = 1;

// A resolved resource reference: the archive's name (a view of the fixed table)
// and the entry's 12 name bytes followed by a NUL that is always set.
struct ResourceName {
    std::string_view archive;
    std::array<char, 13> entry{};
};

// The entry name up to its first NUL.
inline std::string_view resourceEntryName(const ResourceName& name) {
    std::string_view full(name.entry.data(), name.entry.size());
    return full.substr(0, full.find('\0'));
}

// The entry name up to its first '.', or the whole name when it has none.
inline std::string_view resourceEntryStem(const ResourceName& name) {
    std::string_view entry = resourceEntryName(name);
    return entry.substr(0, entry.find('.'));
}

// Called after every successful save (loaded false) or load (loaded true) with
// the slot, the save file's path and the variable bytes read or written; its
// error fails the instruction.
using SaveHook = std::function<Result<void>(bool loaded, std::uint8_t slot, const std::filesystem::path& path,
                                            std::span<const std::uint8_t> variables)>;

// One of the four persistent edge hotspots: the raw bytes of the SET_HOTSPOT_*
// instruction that filled it (zero-padded) and that instruction's address.
struct EdgeHotspot {
    std::array<std::uint8_t, 4> bytes{};
    std::uint16_t address = 0;
    friend bool operator==(const EdgeHotspot&, const EdgeHotspot&) = default;
};
inline constexpr std::size_t qsxEdgeTop = 0;
inline constexpr std::size_t qsxEdgeBottom = 1;
inline constexpr std::size_t qsxEdgeRight = 2;
inline constexpr std::size_t qsxEdgeLeft = 3;

// What is needed to resume the parent script after a child script returns.
struct ParentScript {
    std::shared_ptr<const void> mapping;  // keeps the parent's bytes alive
    std::span<const std::uint8_t> script;
    std::filesystem::path scriptPath;
    std::uint16_t returnAddress = 0;      // just behind the LOADSCRIPT instruction
    std::uint64_t callDepth = 0;          // at the moment of LOADSCRIPT
    std::array<std::uint8_t, qsxChildSavedCount> savedVariables{};  // variables 0x107-0x286
};

// One row of the console's SOLVE table.
struct QsxSolveEntry {
    std::string_view script;  // lower-case file name
    std::uint32_t digest;     // FNV-1a of the whole script file
    std::uint16_t target;     // the address that solves the puzzle
};

// The table SOLVE uses.
std::span<const QsxSolveEntry> qsxSolveTable();

// Replaces how the runtime's message box reaches the user (tests capture it
// here); an empty one restores the platform's modal box.
using QsxMessageBox = std::function<void(const std::string& text, const std::string& caption)>;
void setQsxMessageBox(QsxMessageBox show);

class QsxRuntime;

// Loads a script file into a new runtime (nothing runs yet).
Result<QsxRuntime> loadQsxScript(const std::filesystem::path& scriptPath, const std::filesystem::path& dataDirectory,
                                 std::int32_t saveFormatMode, std::int32_t microscopePolicy,
                                 std::int32_t hotspotPolicy);

// A runtime over script bytes held in memory, for tools and tests. `scriptPath`
// only names the script (log lines, SOLVE, named videos); child scripts, saves
// and archives are looked up in `dataDirectory`.
Result<QsxRuntime> makeQsxRuntimeFromBytes(std::vector<std::uint8_t> bytes, const std::filesystem::path& scriptPath,
                                           const std::filesystem::path& dataDirectory, std::int32_t saveFormatMode = 0,
                                           std::int32_t microscopePolicy = 0, std::int32_t hotspotPolicy = 0);

// The reference of the video named `name` (already lower-cased), preferring the
// archive named like the current script.
Result<std::uint16_t> resolveNamedVideo(const QsxRuntime& runtime, std::string_view name);

// The name string at `address` decoded into a lower-case video name.
Result<std::string> decodeQsxString(const QsxRuntime& runtime, std::uint32_t address);

class QsxRuntime {
public:
    QsxRuntime();
    QsxRuntime(const QsxRuntime&) = default;
    QsxRuntime(QsxRuntime&&) noexcept = default;
    QsxRuntime& operator=(const QsxRuntime&) = default;
    QsxRuntime& operator=(QsxRuntime&&) noexcept = default;
    ~QsxRuntime() = default;

    void setSaveHook(SaveHook hook);
    std::uint16_t activeLoop() const { return activeLoop_; }
    bool inChildScript() const { return parentScript_.has_value(); }

    // The script random generator: a 24-bit shift register advanced 16 steps.
    std::uint32_t nextRandom();
    // Replaces the seed: the state becomes (seed OR 1) AND 0xFFFFFF.
    void seedRandom(std::uint32_t seed);

    // Runs (boot, follow target, console SOLVE).
    Result<QsxTransition> boot();
    Result<QsxTransition> followTarget(std::uint16_t target);
    Result<QsxTransition> consoleSolve();
    Result<QsxTransition> consoleSolve(std::span<const QsxSolveEntry> table);

    // Input against the active loop.
    std::optional<std::uint16_t> handleClick(int x, int y, int clientWidth, int clientHeight) const;
    Result<std::optional<QsxTransition>> handleKey(std::uint8_t key);
    int cursorForPoint(int x, int y, int clientWidth, int clientHeight) const;
    std::optional<std::uint16_t> topBarTarget() const;

    // Resource references.
    std::optional<ResourceName> resolveResource(std::uint16_t reference) const;

    // Save slots.
    std::filesystem::path saveFilePath(std::uint32_t slot, std::int32_t format) const;
    static std::uint64_t saveFileSize(std::int32_t format);
    std::optional<std::int32_t> probeSaveFormat(std::uint32_t slot) const;
    Result<void> checkValidSaves();
    Result<void> loadGame(std::uint32_t slot);
    Result<void> saveGame(std::uint32_t slot);

    // Read access for the engine, the tools and tests.
    std::span<const std::uint8_t> script() const { return script_; }
    const std::filesystem::path& scriptPath() const { return scriptPath_; }
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
    std::int32_t saveFormatMode() const { return saveFormatMode_; }
    const std::array<std::optional<std::int32_t>, qsxSaveSlotCount>& slotFormats() const { return slotFormats_; }
    const std::optional<ParentScript>& parentScript() const { return parentScript_; }
    std::span<const std::uint8_t, qsxVariableCount> variables() const { return variables_; }
    std::span<std::uint8_t, qsxVariableCount> variables() { return variables_; }
    std::span<const std::uint16_t, qsxCallStackSize> callStack() const { return callStack_; }
    std::uint64_t callDepth() const { return callDepth_; }
    std::uint16_t videoFlags() const { return videoFlags_; }
    std::uint8_t rateOverride() const { return rateOverride_; }
    const std::vector<QsxVideoCommand>& pendingVideos() const { return pendingVideos_; }
    const std::vector<QsxCommand>& pendingCommands() const { return pendingCommands_; }
    bool ended() const { return ended_; }
    const std::array<EdgeHotspot, 4>& edgeHotspots() const { return edgeHotspots_; }
    std::uint32_t randomState() const { return randomState_; }
    const MicroscopeState& microscopeState() const { return microscopeState_; }
    std::int32_t hotspotPolicy() const { return hotspotPolicy_; }
    std::int32_t microscopePolicy() const { return microscopePolicy_; }
    const MicroscopeMove& lastMove() const { return lastMove_; }

private:
    friend Result<QsxRuntime> loadQsxScript(const std::filesystem::path&, const std::filesystem::path&, std::int32_t,
                                            std::int32_t, std::int32_t);
    friend Result<QsxRuntime> makeQsxRuntimeFromBytes(std::vector<std::uint8_t>, const std::filesystem::path&,
                                                      const std::filesystem::path&, std::int32_t, std::int32_t,
                                                      std::int32_t);
    friend Result<std::uint16_t> resolveNamedVideo(const QsxRuntime&, std::string_view);
    friend Result<std::string> decodeQsxString(const QsxRuntime&, std::uint32_t);
    friend struct QsxRuntimeTestAccess;  // tests/support: runs the interpreter directly

    // How one instruction handler ends.
    enum class Flow { next, jump, stopAtLoop, stopEnded };
    struct Outcome {
        Flow flow = Flow::next;
        std::uint32_t target = 0;  // for jump
    };
    // The decoded fields of the instruction being executed.
    struct Instruction {
        std::uint32_t address = 0;
        std::uint32_t next = 0;
        std::uint8_t raw = 0;     // the opcode byte
        std::uint8_t opcode = 0;  // raw AND 0x7F
        int width = 2;            // variable-operand width
    };

    // Execution loop: true at an input loop, false after ENDSCRIPT.
    Result<bool> executeUntilInputLoop(std::uint16_t start);
    Result<Outcome> executeInstruction(const Instruction& ins);
    Result<Outcome> runInstruction(const Instruction& ins);  // executeInstruction, exceptions as error texts
    std::uint32_t fetchOperand(const Instruction& ins, std::uint32_t address) const;
    std::uint16_t readWord(std::uint32_t address) const;
    Result<std::uint32_t> checkVariable(std::uint32_t index, std::uint32_t address) const;
    std::string reportUnimplementedOpcode(std::uint8_t opcodeByte, std::uint32_t address) const;
    std::string scriptFileName() const;

    // Run bookkeeping shared by boot, follow target and SOLVE.
    void prepareRun();
    QsxTransition takeTransition();
    void queueVideo(std::uint16_t reference);
    void setEdgeHotspot(std::size_t slot, std::uint32_t address, std::uint32_t next);
    void setCurrentScript(std::shared_ptr<const void> mapping, std::span<const std::uint8_t> script,
                          std::filesystem::path scriptPath);

    // LOADSCRIPT and RETURNSCRIPT: each gives the address to continue at.
    Result<std::uint16_t> switchToChildScript(std::uint32_t address, std::uint32_t next);
    Result<std::uint16_t> returnToParentScript(std::uint32_t address);

    // Input-loop scanning.
    std::optional<std::uint32_t> stepInputLoop(std::uint32_t address) const;
    std::optional<HotspotView> hitTestLoop(int x, int y) const;
    std::optional<HotspotView> hitEdgeHotspots(int x, int y) const;
    std::optional<HotspotView> hitTestWindowPoint(int x, int y, int clientWidth, int clientHeight) const;

    std::shared_ptr<const void> mapping_;
    std::span<const std::uint8_t> script_;
    std::filesystem::path scriptPath_;
    std::filesystem::path dataDirectory_;
    std::int32_t saveFormatMode_ = 0;
    std::array<std::optional<std::int32_t>, qsxSaveSlotCount> slotFormats_{};
    SaveHook saveHook_;
    std::optional<ParentScript> parentScript_;
    std::array<std::uint8_t, qsxVariableCount> variables_{};
    std::array<std::uint16_t, qsxCallStackSize> callStack_{};
    std::uint64_t callDepth_ = 0;
    std::uint16_t activeLoop_ = 0;
    std::uint16_t videoFlags_ = 0;
    std::uint8_t rateOverride_ = 0;
    std::vector<QsxVideoCommand> pendingVideos_;
    std::vector<QsxCommand> pendingCommands_;
    bool ended_ = false;
    std::array<EdgeHotspot, 4> edgeHotspots_{};
    std::uint32_t randomState_ = 1;
    MicroscopeState microscopeState_{};
    std::int32_t hotspotPolicy_ = qsxPolicyDos;
    std::int32_t microscopePolicy_ = qsxPolicyDos;
    MicroscopeMove lastMove_{};
    std::uint32_t stepLimit_ = qsxStepLimit;  // lowered only by tests and fuzzing
};

}  // namespace tavrin
