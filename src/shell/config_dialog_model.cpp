#include "shell/config_dialog_model.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/config.h"

namespace tavrin {
namespace {

int clampedInt(std::string_view key, std::int64_t fallback, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(configInt(key, fallback), lo, hi));
}

}  // namespace

int midiModeIndex(std::string_view mode) {
    if (mode == "general") return 1;
    if (mode == "wavetable") return 2;
    return 0;
}

std::string midiModeValue(int index) {
    if (index == 1) return "general";
    if (index == 2) return "wavetable";
    return "opl3";
}

int rendererIndex(std::string_view renderer) { return asciiUpper(renderer) == "VULKAN" ? 0 : 1; }

std::string rendererValue(int index) { return index != 0 ? "DirectX" : "Vulkan"; }

ConfigDialogShown configDialogShown() {
    ConfigDialogShown shown;
    shown.midiMode = midiModeIndex(configString("midiMode", "opl3"));
    shown.midiEnabled = configBool("midiEnabled", true);
    shown.renderer = rendererIndex(configString("renderer", "Vulkan"));
    shown.fullscreen = configBool("fullscreen", false);
    shown.midiVolume = clampedInt("midiVolume", 100, 0, 100);
    shown.midiBank = clampedInt("midiBank", 0, 0, 999);
    shown.pcmEnabled = configBool("pcmEnabled", true);
    shown.pcmVolume = clampedInt("pcmVolume", 100, 0, 100);
    return shown;
}

std::string rangeMessage(std::string_view name, int lo, int hi) {
    return std::string(name) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ".";
}

std::optional<int> readDialogIntInRange(ConfigDialogView& view, int controlId, int lo, int hi,
                                        std::string_view name) {
    const std::optional<int> value = view.readInt(controlId);
    if (value && *value >= lo && *value <= hi) return value;
    view.warn(rangeMessage(name, lo, hi), controlId);
    return std::nullopt;
}

void applyMidiSelection(ConfigDialogView& view, ConfigApplier& applier) {
    appConfig["midiMode"] = midiModeValue(view.selection(idcMidiMode));
    appConfig["midiEnabled"] = view.checked(idcMidiEnabled);
    applier.applyMusicSettings();
}

void applyRendererSelection(ConfigDialogView& view, ConfigApplier& applier) {
    appConfig["renderer"] = rendererValue(view.selection(idcRenderer));
    applier.switchRendererBackend();
}

bool acceptConfigDialog(ConfigDialogView& view, ConfigApplier& applier) {
    const std::optional<int> bank = readDialogIntInRange(view, idcMidiBank, 0, 999, "MIDI bank");
    if (!bank) return false;
    const std::optional<int> midiVolume = readDialogIntInRange(view, idcMidiVolume, 0, 100, "MIDI volume");
    if (!midiVolume) return false;
    const std::optional<int> pcmVolume = readDialogIntInRange(view, idcPcmVolume, 0, 100, "PCM volume");
    if (!pcmVolume) return false;
    if (view.selection(idcMidiMode) < 0 || view.selection(idcRenderer) < 0) {
        view.warn(std::string(configSelectionMessage), 0);
        return false;
    }
    const bool oldFullscreen = configBool("fullscreen", false);
    const bool newFullscreen = view.checked(idcFullscreen);

    appConfig["fullscreen"] = newFullscreen;
    appConfig["midiMode"] = midiModeValue(view.selection(idcMidiMode));
    appConfig["midiEnabled"] = view.checked(idcMidiEnabled);
    appConfig["midiBank"] = *bank;
    appConfig["midiVolume"] = *midiVolume;
    appConfig["pcmEnabled"] = view.checked(idcPcmEnabled);
    appConfig["pcmVolume"] = *pcmVolume;
    appConfig["renderer"] = rendererValue(view.selection(idcRenderer));

    applier.applyMusicSettings();
    applier.applyPcmSettings();
    applier.switchRendererBackend();

    if (oldFullscreen != newFullscreen) {
        // The switch flips the stored value: it starts from the old one and
        // ends on the one chosen.
        appConfig["fullscreen"] = oldFullscreen;
        applier.toggleFullscreen();
    }
    return true;
}

void restoreConfigSnapshot(const nlohmann::json* snapshot, ConfigApplier& applier) {
    if (snapshot == nullptr) return;
    appConfig = *snapshot;
    applier.applyMusicSettings();
    applier.applyPcmSettings();
    applier.switchRendererBackend();
}

}  // namespace tavrin
