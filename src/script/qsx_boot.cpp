// The three ways to run the script: boot from address 0, follow a target
// chosen by input, and the console's SOLVE of the puzzle on screen.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "core/platform.h"
#include "script/qsx_files.h"
#include "script/qsx_runtime.h"
#include "script/qsx_solve.h"

namespace tavrin {

std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 0x811C9DC5u;
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x01000193u;
    }
    return hash;
}

std::map<std::string, std::uint32_t> parseQsxSolveDigests(std::string_view text) {
    std::map<std::string, std::uint32_t> digests;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string name, digest, extra;
        if (!(fields >> name >> digest) || (fields >> extra)) continue;
        if (digest.size() > 2 && digest[0] == '0' && (digest[1] == 'x' || digest[1] == 'X')) digest.erase(0, 2);
        if (digest.empty() || digest.size() > 8 ||
            !std::all_of(digest.begin(), digest.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
            continue;
        digests[asciiLower(name)] = static_cast<std::uint32_t>(std::stoul(digest, nullptr, 16));
    }
    return digests;
}

namespace {

struct SolveRow {
    std::string_view script;
    std::uint16_t target;
};

constexpr SolveRow solveRows[] = {
    {"at.qsx", 0x0736}, {"b.qsx", 0x04E9},  {"ch.qsx", 0x1C79}, {"cr.qsx", 0x01CF},    {"d.qsx", 0x0114},
    {"dr.qsx", 0x120C}, {"ek.qsx", 0x0C27}, {"f.qsx", 0x0512},  {"ga.qsx", 0x0054},    {"grate.qsx", 0x0119},
    {"h.qsx", 0x0149},  {"hm.qsx", 0x03B1}, {"jh.qsx", 0x0C50}, {"k.qsx", 0x0087},     {"la.qsx", 0x00D3},
    {"li.qsx", 0x082C}, {"mb.qsx", 0x0F4B}, {"mu.qsx", 0x0536}, {"n.qsx", 0x016C},     {"p.qsx", 0x0235},
};

std::vector<QsxSolveEntry> buildSolveTable() {
    std::map<std::string, std::uint32_t> digests;
    try {
        std::ifstream in(executableDirectory() / std::string(qsxSolveDigestFileName), std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            digests = parseQsxSolveDigests(text.str());
        }
    } catch (...) {
        digests.clear();
    }
    std::vector<QsxSolveEntry> table;
    for (const auto& row : solveRows) {
        const auto it = digests.find(std::string(row.script));
        // Without a listed digest the row matches no script version (a file
        // whose FNV-1a happens to be 0 is not recognised either).
        table.push_back({row.script, it == digests.end() ? 0u : it->second, row.target});
    }
    return table;
}

}  // namespace

std::span<const QsxSolveEntry> qsxSolveTable() {
    static const std::vector<QsxSolveEntry> table = buildSolveTable();
    return table;
}

Result<QsxTransition> QsxRuntime::boot() {
    logFormatted("QSX", "boot VM: {}", qsxFileName(scriptPath_));
    prepareRun();
    auto stopped = executeUntilInputLoop(0);
    if (!stopped.ok()) return makeError(stopped.error());
    if (!stopped.value()) return makeError("SCRIPT.QSX ended before its first input loop");
    return takeTransition();
}

Result<QsxTransition> QsxRuntime::followTarget(std::uint16_t target) {
    logFormatted("QSX", "follow target 0x{:04X} from active loop 0x{:04X}", target, activeLoop_);

    // Where input last reached the script, kept in case the run fails.
    const auto lastMapping = mapping_;
    const auto lastScript = script_;
    const auto lastScriptPath = scriptPath_;
    const auto lastParent = parentScript_;
    const auto lastCallDepth = callDepth_;
    const auto lastLoop = activeLoop_;

    prepareRun();
    auto stopped = executeUntilInputLoop(target);
    if (!stopped.ok()) {
        // A run that failed after switching scripts (into a child, or back to
        // the parent) would leave an active loop that belongs to no current
        // script, or none at all, and the game would no longer take input. Go
        // back to the script and input loop of the last good stop instead.
        // Variables keep what the run wrote, except that a child entered by
        // this run is unwound as RETURNSCRIPT would: its protected variables
        // are put back. Commands queued before the failure are dropped with
        // the error.
        const bool switched = script_.data() != lastScript.data() || mapping_ != lastMapping;
        if (switched || (activeLoop_ == 0 && lastLoop != 0)) {
            if (parentScript_ && !lastParent) {
                std::copy(parentScript_->savedVariables.begin(), parentScript_->savedVariables.end(),
                          variables_.begin() + qsxChildSavedFirst);
            }
            mapping_ = lastMapping;
            script_ = lastScript;
            scriptPath_ = lastScriptPath;
            parentScript_ = lastParent;
            callDepth_ = lastCallDepth;
            activeLoop_ = lastLoop;
            logFormatted("QSX", "run from 0x{:04X} failed; back at loop 0x{:04X} of {}", target, activeLoop_,
                         qsxFileName(scriptPath_));
        }
        return makeError(stopped.error());
    }
    return takeTransition();
}

Result<QsxTransition> QsxRuntime::consoleSolve() { return consoleSolve(qsxSolveTable()); }

Result<QsxTransition> QsxRuntime::consoleSolve(std::span<const QsxSolveEntry> table) {
    if (!parentScript_ || ended_ || activeLoop_ == 0) return makeError("No active puzzle to solve");
    const std::string name = asciiLower(qsxFileName(scriptPath_));
    const auto row = std::find_if(table.begin(), table.end(), [&](const QsxSolveEntry& e) { return e.script == name; });
    if (row == table.end()) return makeError("No solve entry for " + name);
    if (row->digest == 0 || fnv1a32(script_) != row->digest)
        return makeError("SOLVE does not recognize this version of " + name);

    // All or nothing: the puzzle is played on a copy that replaces this
    // runtime only when every run succeeded.
    QsxRuntime copy = *this;
    if (name == "grate.qsx") {
        const std::uint8_t solved[] = {1, 1, 2, 1, 0, 3};
        std::copy(std::begin(solved), std::end(solved), copy.variables_.begin());
    }
    logFormatted("QSX", "console solve {} -> 0x{:04X}", name, row->target);
    auto result = copy.followTarget(row->target);
    if (!result.ok()) return makeError(result.error());
    if (name == "at.qsx" || name == "hm.qsx") {
        for (int more = 0; more < 3 && copy.inChildScript() && copy.scriptPath_ == scriptPath_; ++more) {
            auto next = copy.followTarget(row->target);
            if (!next.ok()) return makeError(next.error());
            auto& total = result.value();
            auto& part = next.value();
            total.videos.insert(total.videos.end(), part.videos.begin(), part.videos.end());
            total.commands.insert(total.commands.end(), part.commands.begin(), part.commands.end());
            total.ended = part.ended;
        }
    }
    *this = std::move(copy);
    return result;
}

}  // namespace tavrin
