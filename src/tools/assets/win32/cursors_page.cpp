// The Cursors page. The check and the export are portable
// (resource_actions.h); this file shows their texts.

#include "tools/assets/win32/cursors_page.h"

#include "core/win32/wide_text.h"
#include "tools/assets/resource_actions.h"
#include "tools/assets/tools_layout.h"
#include "tools/assets/win32/page_controls.h"

namespace tavrin {
namespace {

struct CursorPage {
    HWND text = nullptr;
    HWND extract = nullptr;
};

CursorPage page;

}  // namespace

void createCursorPage(ToolsFrame& frame) {
    page.text = createPageControl(frame.window(), cursorsTextId, L"STATIC", widen(cursorPageInitialText), 0, 0);
    page.extract = createPageControl(frame.window(), cursorsExtractId, L"BUTTON", L"Extract Cursors",
                                     BS_PUSHBUTTON | WS_TABSTOP, 0);
    if (page.extract != nullptr) EnableWindow(page.extract, FALSE);
}

std::vector<HWND> cursorPageControls() { return {page.text, page.extract}; }

HWND cursorPageControl(int id) {
    if (id == cursorsTextId) return page.text;
    if (id == cursorsExtractId) return page.extract;
    return nullptr;
}

void refreshCursorPage() {
    const CursorPageState state = cursorPageState();
    setControlText(page.text, state.text);
    if (page.extract != nullptr) EnableWindow(page.extract, state.extractEnabled);
}

bool onCursorPageCommand(int id) {
    if (id != cursorsExtractId) return false;
    setControlText(page.text, "Extracting cursors...");
    // Nothing else repaints until the export ends: show the text now.
    if (page.text != nullptr) UpdateWindow(page.text);
    setControlText(page.text, extractCursorsFromDataRoot());
    return true;
}

void destroyCursorPage() { page = CursorPage{}; }

}  // namespace tavrin
