#include <windows.h>

#include "core/win32/wide_text.h"
#include "script/qsx_message_box.h"

namespace tavrin {

void showPlatformMessageBox(const std::string& text, const std::string& caption) {
    MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace tavrin
