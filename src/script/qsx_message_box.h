#pragma once
// The script runtime's one modal notice (an opcode it does not execute). The
// Windows build shows a message box and waits for the user; the native build
// has no one to show it to. Tests replace it through setQsxMessageBox.

#include <string>

namespace tavrin {

// Shows a modal warning box with an OK button and no owner window.
void showPlatformMessageBox(const std::string& text, const std::string& caption);

}  // namespace tavrin
