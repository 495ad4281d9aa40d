#include "tools/assets/win32/page_controls.h"

#include <commctrl.h>

#include <string>

#include "core/win32/wide_text.h"

namespace tavrin {

HWND createPageControl(HWND parent, int id, const wchar_t* className, std::wstring_view text, DWORD style,
                       DWORD exStyle, int x, int y, int width, int height) {
    const std::wstring caption(text);
    const HWND handle = CreateWindowExW(exStyle, className, caption.c_str(), WS_CHILD | style, x, y, width, height,
                                        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                        GetModuleHandleW(nullptr), nullptr);
    if (handle != nullptr) {
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    }
    return handle;
}

void showPageControls(const std::vector<HWND>& controls) {
    for (const HWND handle : controls) {
        if (handle == nullptr) continue;
        ShowWindow(handle, SW_SHOW);
        SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void hidePageControls(const std::vector<HWND>& controls) {
    for (const HWND handle : controls) {
        if (handle != nullptr) ShowWindow(handle, SW_HIDE);
    }
}

void setControlText(HWND control, std::string_view text) {
    if (control != nullptr) SetWindowTextW(control, widen(text).c_str());
}

void addListColumns(HWND list, const std::vector<std::pair<std::wstring, int>>& columns) {
    if (list == nullptr) return;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(columns[i].first.c_str());
        column.cx = columns[i].second;
        column.iSubItem = static_cast<int>(i);
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

}  // namespace tavrin
