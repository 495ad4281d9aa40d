#include "engine/new_game.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <fmt/format.h>

#include "audio/audio_players.h"
#include "core/asset_root.h"
#include "core/log.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/screen_planes.h"
#include "engine/script_addresses.h"
#include "engine/script_transitions.h"
#include "engine/vdx_playback.h"
#include "engine/video_command.h"
#include "engine/view_machine.h"
#include "video/vdx_archive.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

constexpr const char* firstLogo = "Kaslogo.vdx";
constexpr const char* secondLogo = "ZEPLOGO.VDX";
constexpr const char* firstRoomView = "FH:f_1fb;static";

// The task's state while it walks the transition.
struct Predecoder {
    PreloadContext& context;
    const std::optional<QsxRuntime>& runtime;
    bool contextValid = true;
    std::uint64_t decodedBytes = 0;
    std::vector<PreparedQsxVideo> out;

    void refreshBandRgb() { convertScreenToRgb(context.band, context.palette, context.bandRgb); }

    void copyBackground() {
        if (!context.screenValid || context.band.size() != bandIndexBytes) return;
        context.backgroundIndices = context.band;
        // The background takes the band's colours as the screen shows them
        // (black after a fade-out, whatever the palette says of index 0).
        if (context.bandRgb.size() == bandIndexBytes * 3) context.backgroundRgb = context.bandRgb;
    }

    void copyRect(const CopyRectToBgCommand& rect) {
        if (context.backgroundIndices.size() != bandIndexBytes || context.band.size() != bandIndexBytes) return;
        context.screenValid = true;
        const unsigned left = std::min<unsigned>(rect.left, 640);
        const unsigned right = std::min<unsigned>(rect.right, 640);
        const unsigned top = std::max<unsigned>(rect.top, 80);
        const unsigned bottom = std::min<unsigned>(rect.bottom, 399);
        if (left >= right || bottom < top) return;
        for (unsigned y = top; y <= bottom; ++y) {
            const std::size_t at = std::size_t{y - 80} * 640 + left;
            std::memcpy(context.band.data() + at, context.backgroundIndices.data() + at, right - left);
        }
        refreshBandRgb();
    }

    void fadeOut() {
        context.band.assign(bandIndexBytes, 0);
        context.bandRgb.assign(bandIndexBytes * 3, 0);
        context.screenValid = true;
    }

    static std::uint64_t decodedSize(const VdxVideo& video) {
        std::uint64_t total = video.pcm.size();
        std::set<const std::vector<std::uint8_t>*> seen;
        for (const auto* frames : {&video.rgbFrames, &video.indexFrames}) {
            for (const VdxBuffer& buffer : *frames) {
                if (buffer && seen.insert(buffer.get()).second) total += buffer->size();
            }
        }
        return total + 768 * std::uint64_t{video.framePalettes.size()};
    }

    void updateContext(const VdxVideo& video, std::uint16_t flags) {
        if ((flags & qsxVideoTransition) != 0) {
            if (!video.indexFrames.empty() && video.indexFrames.front() &&
                video.indexFrames.front()->size() == bandIndexBytes) {
                context.band = *video.indexFrames.front();
                // The paint converts the screen through the palette of the time.
                refreshBandRgb();
            }
            return;
        }
        if (video.rgbFrames.empty()) return;
        const std::size_t k = (flags & qsxVideoFirstFrame) != 0 ? 0 : video.rgbFrames.size() - 1;
        // Copied into the planes' own memory: a new buffer per video would
        // fault in fresh pages each time.
        const VdxBuffer& rgb = video.rgbFrames[k];
        if (rgb) {
            context.backgroundRgb.assign(rgb->begin(), rgb->end());
        } else {
            context.backgroundRgb.clear();
        }
        if (k < video.indexFrames.size() && video.indexFrames[k]) {
            context.backgroundIndices.assign(video.indexFrames[k]->begin(), video.indexFrames[k]->end());
        } else {
            context.backgroundIndices.clear();
        }
        const VdxPalette& palette = k < video.framePalettes.size() ? video.framePalettes[k] : video.palette;
        std::copy(palette.begin(), palette.end(), context.palette.begin());
        context.screenValid = false;
    }

    void video(const QsxVideoCommand& command) {
        const std::uint16_t flags = effectiveVideoFlags(command.flags, context.previousWasTransition);
        PreparedQsxVideo entry;
        if (!contextValid) {
            entry.error = "preload context unavailable after an earlier decode failure";
        } else if (!runtime) {
            entry.error = "QSX runtime unavailable";
        } else if (const std::optional<ResourceName> name = runtime->resolveResource(command.reference); !name) {
            entry.error = fmt::format("unresolved QSX video ref 0x{:04X}", command.reference);
        } else {
            try {
                Result<VdxVideo> loaded = loadVdxFromArchive(name->archive, resourceEntryStem(*name));
                if (!loaded) {
                    entry.error = loaded.error();
                } else {
                    auto decoded = std::make_unique<VdxVideo>(std::move(loaded).value());
                    VdxDecodeBase base;
                    base.baseRgb = context.backgroundRgb;
                    base.baseIndices = context.backgroundIndices;
                    base.overlay = context.band;
                    base.basePalette = context.palette;
                    base.lockBaseColours = context.paletteMerge;
                    decodeVdx(*decoded, base, flags);
                    decoded->decoded = true;
                    if (command.rateOverride != 0) decoded->rateOverride = command.rateOverride;
                    if (decoded->paletteMerged) context.paletteMerge = false;
                    updateContext(*decoded, flags);
                    decodedBytes += decodedSize(*decoded);
                    entry.video = std::move(decoded);
                }
            } catch (const std::exception& error) {
                entry.video.reset();
                entry.error = error.what();
            }
        }
        if (!entry.video) contextValid = false;
        out.push_back(std::move(entry));
    }

    void command(const QsxCommand& command) {
        switch (command.index()) {
            case 0:
                video(std::get<QsxVideoCommand>(command));
                break;
            case 1:
                copyBackground();
                break;
            case 2:
                copyRect(std::get<CopyRectToBgCommand>(command));
                break;
            case 3:
                // The text changes the screen in a way the context does not follow.
                contextValid = false;
                break;
            case 8:
                context.paletteMerge = true;
                break;
            case 9:
                fadeOut();
                break;
            default:
                break;
        }
    }
};

// The busy cursor ends on every way out of a new game.
struct BusyCursor {
    EngineState& state;
    explicit BusyCursor(EngineState& busy) : state(busy) { beginBusyCursor(state); }
    ~BusyCursor() { endBusyCursor(state); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

PreloadContext snapshotPreloadContext(const EngineState& state) {
    PreloadContext context;
    context.backgroundRgb = state.backgroundRgb;
    context.backgroundIndices = state.backgroundIndices;
    if (state.screenIndices.size() == screenIndexBytes) {
        const auto from = state.screenIndices.begin() + bandIndexOffset;
        context.band.assign(from, from + bandIndexBytes);
    } else {
        context.band.assign(bandIndexBytes, 0);
    }
    if (state.screenRgb.size() == screenIndexBytes * 3) {
        const auto from = state.screenRgb.begin() + bandRgbOffset;
        context.bandRgb.assign(from, from + bandIndexBytes * 3);
    }
    context.palette = state.palette;
    context.paletteMerge = state.screen.paletteMergeOnce;
    context.previousWasTransition = state.screen.previousVideoWasTransition;
    context.screenValid = state.screenValid;
    return context;
}

std::vector<PreparedQsxVideo> predecodeTransitionVideos(const QsxTransition& transition, PreloadContext& context,
                                                        const std::optional<QsxRuntime>& runtime,
                                                        const std::atomic<bool>& cancel) {
    const auto start = std::chrono::steady_clock::now();
    Predecoder predecoder{context, runtime, true, 0, {}};
    predecoder.out.reserve(transition.videos.size());
    if (!transition.commands.empty()) {
        for (const QsxCommand& command : transition.commands) {
            if (cancel.load()) break;
            predecoder.command(command);
        }
    } else {
        for (const QsxVideoCommand& video : transition.videos) {
            if (cancel.load()) break;
            predecoder.video(video);
        }
    }
    logFormatted("ENGINE", "intro preload complete: videos={} decoded={:.1f} MiB elapsed={:.3f}s",
                 predecoder.out.size(), static_cast<double>(predecoder.decodedBytes) / 1048576.0,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return std::move(predecoder.out);
}

PredecodeFuture startIntroPredecode(QsxTransition transition, PreloadContext context,
                                    std::optional<QsxRuntime> runtime, std::shared_ptr<std::atomic<bool>> cancel) {
    return std::async(std::launch::async, [transition = std::move(transition), context = std::move(context),
                                           runtime = std::move(runtime), cancel = std::move(cancel)]() mutable {
        return predecodeTransitionVideos(transition, context, runtime, *cancel);
    });
}

void beginBusyCursor(EngineState& state) {
    state.busyCursor = true;
    engineSetCursor(state);
}

void endBusyCursor(EngineState& state) {
    state.busyCursor = false;
    engineRefreshHoverCursor(state);
    engineSetCursor(state);
}

void startNewGame(EngineState& state) {
    state.dungeon.savedBasementPosition.reset();
    state.mainMenu = false;
    audioPlayers().setSceneMix(true);
    BusyCursor busy(state);
    if (state.session.qsxRuntime) {
        const Result<QsxTransition> followed = state.session.qsxRuntime->followTarget(newGameTarget);
        if (followed) {
            auto cancel = std::make_shared<std::atomic<bool>>(false);
            // The task resolves through its own copy of the runtime, taken
            // before the main thread runs the transition.
            PredecodeFuture future = startIntroPredecode(*followed, snapshotPreloadContext(state),
                                                         std::optional<QsxRuntime>(*state.session.qsxRuntime), cancel);
            // Whatever way this ends, a closing program does not wait for
            // every intro video: the task stops after the one it decodes.
            struct Release {
                const EngineState& state;
                PredecodeFuture& future;
                std::atomic<bool>& cancel;
                ~Release() {
                    if (state.window.quitRequested) cancel.store(true);
                    if (future.valid()) future.wait();
                }
            } release{state, future, *cancel};
            applyQsxTransition(state, *followed, false, &future);
            return;
        }
        std::fprintf(stderr, "WARNING: Cannot enter first QSX game loop: %s\n", followed.error().c_str());
    }
    playLogos(state);
    if (!state.window.quitRequested) enterFirstRoomView(state);
}

void playLogos(EngineState& state) {
    const Result<std::filesystem::path> first = resolveAssetPath(firstLogo);
    if (first) {
        std::ifstream in(*first, std::ios::binary);
        if (in) {
            try {
                std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                VdxVideo video = parseVdxFromVector(first->string(), std::move(bytes));
                decodeVdxFrames(video);
                video.decoded = true;
                playVdxSkippable(state, first->string(), &video, false);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "WARNING: Failed to play Kaslogo.vdx: %s\n", error.what());
            }
        }
    }
    if (state.window.quitRequested) return;
    const Result<std::filesystem::path> second = resolveAssetPath(secondLogo);
    std::error_code error;
    if (!second || !std::filesystem::exists(*second, error)) return;
    try {
        playVdxSkippable(state, second->string(), nullptr, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "WARNING: Failed to play ZEPLOGO.VDX: %s\n", e.what());
    }
}

void enterFirstRoomView(EngineState& state) {
    state.mainMenu = false;
    audioPlayers().setSceneMix(true);
    state.requestedView = firstRoomView;
    state.viewQueue.clear();
    updateFrame(state);
    presentFrame(state, true);
    engineRefreshHoverCursor(state);
}

}  // namespace tavrin
