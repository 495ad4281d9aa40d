#pragma once
// The script editor: one top-level window owned by the main window that lists
// the data folder's scripts, shows the selected one as an editable listing,
// assembles the edited listing back into a script and previews the video of
// each input loop with its hotspots. Main thread only.

#include <windows.h>

namespace tavrin {

inline constexpr wchar_t qsxEditorClassName[] = L"tavrinQsxEditor";
inline constexpr wchar_t qsxPreviewClassName[] = L"tavrinQsxPreview";

// Opens the editor owned by `owner`, or restores and focuses the open one.
void openQsxEditor(HWND owner);
// Destroys the editor when it is open (the main window's teardown).
void destroyQsxEditor();
// The editor window, or null when it is closed.
HWND qsxEditorWindow();

}  // namespace tavrin
