#pragma once
// The Config dialog's rules: what it shows for the stored configuration, the
// live changes of music and renderer, the checks and writes of OK, and the
// snapshot that Cancel puts back. The window layer reads and sets the
// controls through ConfigDialogView.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin {

// Control ids of dialog 104.
inline constexpr int idcMidiMode = 1100;
inline constexpr int idcMidiVolume = 1101;
inline constexpr int idcPcmEnabled = 1103;
inline constexpr int idcPcmVolume = 1104;
inline constexpr int idcRenderer = 1107;
inline constexpr int idcFullscreen = 1108;
inline constexpr int idcMidiEnabled = 1121;
inline constexpr int idcMidiBank = 1122;

inline constexpr std::string_view configWarningTitle = "Invalid setting";
inline constexpr std::string_view configSelectionMessage = "Select a value in every drop-down list.";

// What the dialog shows when it opens, from appConfig.
struct ConfigDialogShown {
    int midiMode = 0;  // combo index
    bool midiEnabled = true;
    int renderer = 0;  // combo index
    bool fullscreen = false;
    int midiVolume = 100;
    int midiBank = 0;
    bool pcmEnabled = true;
    int pcmVolume = 100;
};
ConfigDialogShown configDialogShown();

// "general" -> 1, "wavetable" -> 2, anything else -> 0; and back.
int midiModeIndex(std::string_view mode);
std::string midiModeValue(int index);
// 0 when the upper-cased value is "VULKAN", else 1; and back.
int rendererIndex(std::string_view renderer);
std::string rendererValue(int index);

// "<name> must be between <lo> and <hi>."
std::string rangeMessage(std::string_view name, int lo, int hi);

// The dialog's controls as the rules need them.
class ConfigDialogView {
public:
    virtual ~ConfigDialogView() = default;
    // The field's signed number, or none when its text is not a number.
    virtual std::optional<int> readInt(int controlId) = 0;
    // The combo's selected index, -1 when none.
    virtual int selection(int controlId) = 0;
    virtual bool checked(int controlId) = 0;
    // A warning box titled "Invalid setting"; focusControl (0: none) gets the focus.
    virtual void warn(const std::string& text, int focusControl) = 0;
};

// What the dialog applies.
class ConfigApplier {
public:
    virtual ~ConfigApplier() = default;
    virtual void applyMusicSettings() = 0;
    virtual void applyPcmSettings() = 0;
    virtual void switchRendererBackend() = 0;
    virtual void toggleFullscreen() = 0;
};

// The field's value when it is a number within lo..hi; otherwise the range
// warning with the focus on the field, and none.
std::optional<int> readDialogIntInRange(ConfigDialogView& view, int controlId, int lo, int hi,
                                        std::string_view name);

void applyMidiSelection(ConfigDialogView& view, ConfigApplier& applier);
void applyRendererSelection(ConfigDialogView& view, ConfigApplier& applier);
// OK: every check first, then the writes, the applies and a full-screen
// change. True when the dialog may end with OK.
bool acceptConfigDialog(ConfigDialogView& view, ConfigApplier& applier);
// Cancel and close: the whole configuration as it was when the dialog opened.
void restoreConfigSnapshot(const nlohmann::json* snapshot, ConfigApplier& applier);

}  // namespace tavrin
