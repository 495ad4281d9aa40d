#include "script/qsx_runtime.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "core/log.h"
#include "core/utf8_path.h"
#include "script/qsx_opcodes.h"

namespace tavrin {
namespace {

std::uint32_t seedFromSystem() {
    try {
        std::random_device device;
        return static_cast<std::uint32_t>(device());
    } catch (...) {
        // No entropy source: fall back to the clock rather than fail a start.
        return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

}  // namespace

QsxRuntime::QsxRuntime() { seedRandom(seedFromSystem()); }

void QsxRuntime::setSaveHook(SaveHook hook) { saveHook_ = std::move(hook); }

void QsxRuntime::seedRandom(std::uint32_t seed) { randomState_ = (seed | 1u) & 0xFFFFFFu; }

std::uint32_t QsxRuntime::nextRandom() {
    std::uint32_t state = randomState_;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t feedback = ((state >> 19) ^ (state >> 8)) & 1u;
        state = ((state << 1) | feedback) & 0xFFFFFFu;
    }
    randomState_ = state;
    return state;
}

std::string QsxRuntime::scriptFileName() const {
    // UTF-8 never throws for names outside the narrow code page.
    return pathToUtf8(scriptPath_.filename());
}

void QsxRuntime::prepareRun() {
    pendingVideos_.clear();
    pendingCommands_.clear();
    videoFlags_ = 0;
    rateOverride_ = 0;
    ended_ = false;
}

QsxTransition QsxRuntime::takeTransition() {
    QsxTransition transition;
    transition.videos = std::move(pendingVideos_);
    transition.commands = std::move(pendingCommands_);
    transition.ended = ended_;
    pendingVideos_.clear();
    pendingCommands_.clear();
    return transition;
}

void QsxRuntime::queueVideo(std::uint16_t reference) {
    const QsxVideoCommand video{reference, videoFlags_, rateOverride_};
    pendingVideos_.push_back(video);
    pendingCommands_.emplace_back(video);
    logFormatted("QSX", "queue VIDEO ref=0x{:04X} flags=0x{:04X} rate={}", reference, videoFlags_,
                 static_cast<unsigned>(rateOverride_));
    videoFlags_ = 0;
    rateOverride_ = 0;
}

void QsxRuntime::setEdgeHotspot(std::size_t slot, std::uint32_t address, std::uint32_t next) {
    EdgeHotspot& edge = edgeHotspots_[slot];
    edge.bytes = {};
    const std::uint32_t length = std::min<std::uint32_t>(next - address, static_cast<std::uint32_t>(edge.bytes.size()));
    for (std::uint32_t i = 0; i < length; ++i) edge.bytes[i] = script_[address + i];
    edge.address = static_cast<std::uint16_t>(address);
}

void QsxRuntime::setCurrentScript(std::shared_ptr<const void> mapping, std::span<const std::uint8_t> script,
                                  std::filesystem::path scriptPath) {
    mapping_ = std::move(mapping);
    script_ = script;
    scriptPath_ = std::move(scriptPath);
}

Result<QsxRuntime> makeQsxRuntimeFromBytes(std::vector<std::uint8_t> bytes, const std::filesystem::path& scriptPath,
                                           const std::filesystem::path& dataDirectory, std::int32_t saveFormatMode,
                                           std::int32_t microscopePolicy, std::int32_t hotspotPolicy) {
    if (bytes.empty()) return makeError("QSX script is empty");
    if (bytes.size() > qsxMaxScriptSize) return makeError("QSX exceeds the 16-bit script address space");
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    QsxRuntime runtime;
    const std::span<const std::uint8_t> view(owner->data(), owner->size());
    runtime.setCurrentScript(std::shared_ptr<const void>(owner), view, scriptPath);
    runtime.dataDirectory_ = dataDirectory;
    runtime.saveFormatMode_ = saveFormatMode;
    runtime.microscopePolicy_ = microscopePolicy;
    runtime.hotspotPolicy_ = hotspotPolicy;
    return runtime;
}

}  // namespace tavrin
