// The Check-for-Updates dialog's states: what each shows and where each
// event leads.

#include "update/update_dialog_model.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

Release releaseOf(ReleaseVersion version, std::string fault = {}) {
    Release release;
    release.version = version;
    release.tag = "v" + std::to_string(version.parts[0]) + "." + std::to_string(version.parts[1]) + "." +
                  std::to_string(version.parts[2]) + "." + std::to_string(version.parts[3]);
    release.assetFault = std::move(fault);
    release.size = 4000;
    return release;
}

const ReleaseVersion newer{{1, 0, 20261121, 0}};
const ReleaseVersion same{{1, 0, 20261120, 6}};
const ReleaseVersion older{{1, 0, 20261001, 0}};

struct Buttons {
    std::string action;
    bool actionEnabled;
    bool pageEnabled;
    std::string close;
    bool closeEnabled;
    bool operator==(const Buttons&) const = default;
};

Buttons buttons(const UpdateDialogView& view) {
    return {view.actionText, view.actionEnabled, view.pageEnabled, view.closeText, view.closeEnabled};
}

TEST(UpdateDialogModel, CheckingThenTheResult) {
    const struct {
        const char* what;
        Release release;
        const char* status;
        bool installable;
    } cases[] = {
        {"newer", releaseOf(newer), "Version v1.0.20261121.0 is available. Download and restart to install it.", true},
        {"same", releaseOf(same), "You're up to date. Installed: 1.0.20261120.6", false},
        {"older", releaseOf(older), "You're up to date. Installed: 1.0.20261120.6", false},
        {"older with a fault", releaseOf(older, "The executable asset size is invalid."),
         "You're up to date. Installed: 1.0.20261120.6", false},
        {"newer with a fault", releaseOf(newer, "The executable asset size is invalid."),
         "The executable asset size is invalid.", false},
    };
    for (const auto& c : cases) {
        UpdateDialogModel model;
        model.workStarted(false);
        EXPECT_TRUE(model.busy());
        EXPECT_FALSE(model.downloading());
        EXPECT_EQ(model.view().status, "Checking official GitHub releases...");
        EXPECT_EQ(buttons(model.view()), (Buttons{"Download and Restart", false, false, "Cancel", true}));
        EXPECT_TRUE(model.view().marquee);

        EXPECT_EQ(model.workFinished("", false, &c.release), UpdateDialogEnd::None) << c.what;
        EXPECT_FALSE(model.busy());
        EXPECT_EQ(model.view().status, c.status) << c.what;
        EXPECT_EQ(buttons(model.view()), (Buttons{"Download and Restart", c.installable, true, "Close", true})) << c.what;
        EXPECT_FALSE(model.view().marquee);
        EXPECT_EQ(isInstallable(c.release), c.installable) << c.what;
    }
}

TEST(UpdateDialogModel, AFailureOffersRetryAndTheReleasePageOnlyWithAKnownRelease) {
    UpdateDialogModel model;
    model.workStarted(false);
    EXPECT_EQ(model.workFinished("GitHub returned HTTP 500.", false, nullptr), UpdateDialogEnd::None);
    EXPECT_EQ(model.view().status, "GitHub returned HTTP 500.");
    EXPECT_EQ(buttons(model.view()), (Buttons{"Retry", true, false, "Close", true}));

    const Release release = releaseOf(newer);
    model.workStarted(true);
    EXPECT_EQ(model.view().status, "Downloading and validating tavrin.exe...");
    EXPECT_EQ(buttons(model.view()), (Buttons{"Retry", false, false, "Cancel", true}));
    EXPECT_EQ(model.workFinished("SHA-256 mismatch. The downloaded executable will not be installed.", false, &release),
              UpdateDialogEnd::None);
    EXPECT_EQ(buttons(model.view()), (Buttons{"Retry", true, true, "Close", true}));
}

TEST(UpdateDialogModel, APreparedDownloadEndsTheDialogWithOk) {
    const Release release = releaseOf(newer);
    UpdateDialogModel model;
    model.workStarted(true);
    EXPECT_EQ(model.workFinished("", true, &release), UpdateDialogEnd::Ok);
}

TEST(UpdateDialogModel, ClosingWhileBusyOnlyCancelsAndEndsWhenTheWorkerHasStopped) {
    UpdateDialogModel idle;
    EXPECT_EQ(idle.closeRequested(), UpdateDialogEnd::Cancel);

    const Release release = releaseOf(newer);
    UpdateDialogModel model;
    model.workStarted(true);
    EXPECT_EQ(model.closeRequested(), UpdateDialogEnd::None);
    EXPECT_TRUE(model.cancelling());
    EXPECT_EQ(model.view().status, "Cancelling the update request...");
    EXPECT_EQ(buttons(model.view()), (Buttons{"Download and Restart", false, false, "Cancel", false}));
    // The progress no longer announces a finished download.
    model.progressTick(4000, &release);
    EXPECT_EQ(model.view().status, "Cancelling the update request...");
    // Whatever the worker ends with, the dialog now ends with Cancel.
    EXPECT_EQ(model.workFinished("Update cancelled.", false, &release), UpdateDialogEnd::Cancel);

    model.workStarted(false);
    model.closeRequested();
    EXPECT_EQ(model.workFinished("", true, &release), UpdateDialogEnd::Cancel);
}

TEST(UpdateDialogModel, ProgressIsAMarqueeUntilTheFirstBytesThenThousandths) {
    const Release release = releaseOf(newer);
    UpdateDialogModel model;
    model.workStarted(true);
    model.progressTick(0, &release);
    EXPECT_TRUE(model.view().marquee);
    model.progressTick(1, &release);
    EXPECT_FALSE(model.view().marquee);
    EXPECT_EQ(model.view().progress, 0u);
    model.progressTick(2999, &release);
    EXPECT_EQ(model.view().progress, 749u);
    EXPECT_EQ(model.view().status, "Downloading and validating tavrin.exe...");
    model.progressTick(4000, &release);
    EXPECT_EQ(model.view().progress, 1000u);
    EXPECT_EQ(model.view().status, "Download complete. Validating and preparing the restart...");

    // A check shows no progress.
    UpdateDialogModel checking;
    checking.workStarted(false);
    checking.progressTick(100, &release);
    EXPECT_TRUE(checking.view().marquee);
}

}  // namespace
}  // namespace tavrin
