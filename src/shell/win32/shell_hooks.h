#pragma once
// What the shell's windows call in subsystems beside or above it (the
// updater, the tools): the program entry registers each one. A hook left null is
// a part that is not in this build; its caller says so or skips it, as noted.

#include <windows.h>

namespace tavrin {

struct ShellHooks {
    // Finishes a restart after an update (the launcher calls it once its
    // window is shown). Null: nothing to acknowledge.
    void (*acknowledgeUpdatedStartup)() = nullptr;
    // Help > GitHub and Help > Check for Updates. Null: an error box.
    void (*openProjectPage)(HWND owner) = nullptr;
    void (*showUpdateDialog)(HWND owner) = nullptr;
    // Tools > Asset Browser...: opens the tools window owned by the main
    // window. Null: an error box.
    void (*openToolsWindow)(HWND parent) = nullptr;
    // Tools > QSX Editor...: opens the script editor owned by the main
    // window. Null: an error box.
    void (*openQsxEditor)(HWND owner) = nullptr;
};

extern ShellHooks shellHooks;

}  // namespace tavrin
