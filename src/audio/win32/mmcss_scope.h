#pragma once
// The multimedia class scheduler's priority for an audio worker: the task
// "Pro Audio", else "Audio", reverted when the scope ends. Without either the
// worker runs at its normal priority.

#include <windows.h>

#include "audio/audio_device.h"

namespace tavrin {

class MmcssScope final : public ThreadPriorityScope {
public:
    MmcssScope();
    ~MmcssScope() override;
    MmcssScope(const MmcssScope&) = delete;
    MmcssScope& operator=(const MmcssScope&) = delete;

    // The task the thread joined: L"Pro Audio", L"Audio" or null.
    const wchar_t* task() const { return task_; }

private:
    HANDLE handle_ = nullptr;
    const wchar_t* task_ = nullptr;
};

}  // namespace tavrin
