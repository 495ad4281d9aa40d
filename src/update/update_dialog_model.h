#pragma once
// The Check-for-Updates dialog's states and what each shows: the status
// line, the action button (Download and Restart / Retry), View on GitHub and
// Close. The window side applies the view after every event.

#include <cstdint>
#include <optional>
#include <string>

#include "update/release_query.h"

namespace tavrin {

struct UpdateDialogView {
    std::string status = "Checking official GitHub releases...";
    std::string actionText = "Download and Restart";
    bool actionEnabled = true;
    bool pageEnabled = true;
    std::string closeText = "Close";
    bool closeEnabled = true;
    // The progress bar: a marquee until the first downloaded bytes arrive,
    // then thousandths of the asset size.
    bool marquee = false;
    std::uint32_t progress = 0;
};

enum class UpdateDialogEnd { None, Cancel, Ok };

class UpdateDialogModel {
public:
    const UpdateDialogView& view() const { return view_; }
    bool busy() const { return busy_; }
    bool downloading() const { return downloading_; }
    bool cancelling() const { return cancelling_; }

    // A check (download false) or a download starts on the worker.
    void workStarted(bool download);
    // Close or Cancel: while work runs it only asks the worker to stop (the
    // caller sets the cancel flag) and the dialog stays; otherwise it ends.
    UpdateDialogEnd closeRequested();
    // The worker has been joined. `release` is the last successful check's
    // result, `prepared` tells whether a download produced a pending update.
    UpdateDialogEnd workFinished(const std::string& errorText, bool prepared, const Release* release);
    // Timer 1: the downloaded bytes so far during a download.
    void progressTick(std::uint64_t downloadedBytes, const Release* release);

private:
    UpdateDialogView view_;
    bool busy_ = false;
    bool downloading_ = false;
    bool cancelling_ = false;
};

// The status line of a finished check.
std::string checkResultText(const Release& release);
// Download and Restart is offered only for a newer release without an asset fault.
bool isInstallable(const Release& release);

}  // namespace tavrin
