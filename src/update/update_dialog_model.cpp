#include "update/update_dialog_model.h"

#include "update/release_service.h"

namespace tavrin {

bool isInstallable(const Release& release) {
    return isNewerThanInstalled(release.version) && release.assetFault.empty();
}

std::string checkResultText(const Release& release) {
    if (!isNewerThanInstalled(release.version)) return "You're up to date. Installed: " + std::string(installedVersion);
    if (!release.assetFault.empty()) return release.assetFault;
    return "Version " + release.tag + " is available. Download and restart to install it.";
}

void UpdateDialogModel::workStarted(bool download) {
    downloading_ = download;
    busy_ = true;
    cancelling_ = false;
    view_.actionEnabled = false;
    view_.pageEnabled = false;
    view_.closeText = "Cancel";
    view_.closeEnabled = true;
    view_.status = download ? "Downloading and validating tavrin.exe..." : "Checking official GitHub releases...";
    view_.marquee = true;
    view_.progress = 0;
}

UpdateDialogEnd UpdateDialogModel::closeRequested() {
    if (!busy_) return UpdateDialogEnd::Cancel;
    cancelling_ = true;
    view_.closeEnabled = false;
    view_.status = "Cancelling the update request...";
    return UpdateDialogEnd::None;
}

UpdateDialogEnd UpdateDialogModel::workFinished(const std::string& errorText, bool prepared, const Release* release) {
    busy_ = false;
    view_.marquee = false;
    view_.closeText = "Close";
    if (cancelling_) return UpdateDialogEnd::Cancel;
    if (!errorText.empty()) {
        view_.status = errorText;
        view_.actionText = "Retry";
        view_.actionEnabled = true;
        view_.pageEnabled = release != nullptr;
        return UpdateDialogEnd::None;
    }
    if (prepared) return UpdateDialogEnd::Ok;
    if (release == nullptr) return UpdateDialogEnd::None;
    view_.status = checkResultText(*release);
    view_.actionText = "Download and Restart";
    view_.actionEnabled = isInstallable(*release);
    view_.pageEnabled = true;
    return UpdateDialogEnd::None;
}

void UpdateDialogModel::progressTick(std::uint64_t downloadedBytes, const Release* release) {
    if (!downloading_ || release == nullptr || downloadedBytes == 0) return;
    view_.marquee = false;
    const std::uint64_t size = release->size;
    const std::uint64_t done = downloadedBytes < size ? downloadedBytes : size;
    view_.progress = size == 0 ? 0 : static_cast<std::uint32_t>(done * 1000 / size);
    if (!cancelling_ && downloadedBytes == size) view_.status = "Download complete. Validating and preparing the restart...";
}

}  // namespace tavrin
