/*
 * Tries the smaller of two ways to install an update and falls back to the larger. A differential
 * install is built only when the feed names a manifest, its signature and a files address, and the
 * running bundle has been checked. Its result comes back through a callback: success joins the
 * same preparation step as a full download, lack of disk space ends the install, and other errors
 * start the download of the whole archive.
 */
#include "main/update/UpdateInstaller.h"

#include "main/common/Log.h"
#include "main/update/UpdateLimits.h"
#include "main/common/Url.h"

std::shared_ptr<UpdateDeltaInstall> UpdateInstaller::differential(const UpdateFeed& feed,
                                                                  std::optional<UpdateDeltaInstall::Running> running)
{
    if (feed.manifestUrl.empty() || feed.manifestSigUrl.empty() || feed.filesUrl.empty()) return nullptr;
    // A bundle without a manifest signed by its own key has nothing trustworthy to build on.
    if (!running) return nullptr;
    const auto web = [this](const std::string& text) -> std::optional<std::string> {
        // The conversion may be unset, and calling an empty std::function throws, so an unset one
        // counts as an unusable address.
        auto url = settings_.url ? settings_.url(text) : std::nullopt;
        if (!url || !Url::isWeb(*url)) return std::nullopt;
        return url;
    };
    const auto manifest = web(feed.manifestUrl), signature = web(feed.manifestSigUrl);
    // Not const, as trailing slashes are cut below: "host/files//" becomes "host/files".
    auto files = web(feed.filesUrl);
    if (!manifest || !signature || !files) {
        Log::line("update: the release's file addresses are unusable; downloading the whole archive", true);
        return nullptr;
    }
    while (files->ends_with('/')) files->pop_back();

    // The installer owns the differential in delta_, so a strong pointer in its callbacks would
    // keep both alive in a cycle.
    const std::weak_ptr<UpdateInstaller> weak = weak_from_this();
    return std::make_shared<UpdateDeltaInstall>(
        services_, UpdateDeltaInstall::Urls{*manifest, *signature, *files}, settings_.userAgent, currentApp_,
        std::move(*running),
        [weak](double value) {
            const auto self = weak.lock();
            if (self && self->progressPanel_) self->progressPanel_->setValue(value);
        },
        [weak](const UpdateDeltaInstall::Result& result) {
            if (const auto self = weak.lock()) self->didFinishDifferential(result);
        });
}

void UpdateInstaller::didFinishDifferential(const UpdateDeltaInstall::Result& result)
{
    // The install keeps the finished differential alive until its callback returns.
    delta_.reset();
    if (cancelled_ || !pendingFeed_) {
        installing_ = false;
        return;
    }
    if (result.error.empty()) {
        // The empty first field is the error, which didPrepare() reads as success.
        didPrepare(UpdatePrepare::Outcome{{}, result.newApp, currentApp_});
        return;
    }
    // The whole archive would need at least as much room.
    if (result.error.starts_with(UpdateLimits::noSpaceText)) {
        installing_ = false;
        closeProgress();
        fail(result.error);
        return;
    }
    // Once, and quietly: the whole archive is the path every release supports.
    Log::line("update: fetching only the changed files failed (" + result.error + "); downloading the whole archive",
              true);
    if (progressPanel_) {
        // The bar still shows the differential's progress, so it restarts at 0, or runs without a
        // value when the feed gives no size.
        if (pendingFeed_->size > 0) progressPanel_->setValue(0);
        else progressPanel_->setIndeterminate();
    }
    const auto url = settings_.url ? settings_.url(pendingFeed_->url) : std::nullopt;
    if (!url) {
        installing_ = false;
        closeProgress();
        return;
    }
    startDownload(*url);
}
