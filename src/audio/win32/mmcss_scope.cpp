#include "audio/win32/mmcss_scope.h"

#include <avrt.h>

namespace tavrin {

MmcssScope::MmcssScope() {
    for (const wchar_t* task : {L"Pro Audio", L"Audio"}) {
        DWORD taskIndex = 0;
        handle_ = AvSetMmThreadCharacteristicsW(task, &taskIndex);
        if (handle_ != nullptr) {
            task_ = task;
            return;
        }
    }
}

MmcssScope::~MmcssScope() {
    if (handle_ != nullptr) AvRevertMmThreadCharacteristics(handle_);
}

}  // namespace tavrin
