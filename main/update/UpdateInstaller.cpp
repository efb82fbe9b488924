/*
 * Drives an update from the user's request to a prepared bundle, on the main thread with slow work
 * in the background. startInstall() checks the address and the installed copy, then begin() starts
 * either a differential install or a plain download, whose result passes through didFinish() to a
 * preparation job. installing_ admits one install at a time, and cancelled_ and attempts_ let late
 * callbacks recognise that they are stale.
 */
#include "main/update/UpdateInstaller.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "main/update/BundleAccess.h"
#include "main/common/FileDescriptor.h"
#include "main/common/SystemError.h"
#include "main/update/UpdateLimits.h"
#include "main/common/Url.h"

UpdateInstaller::UpdateInstaller(platform::Toolkit& toolkit, platform::UpdateServices& services,
                                 UpdateInstallerSettings settings)
    : toolkit_(toolkit), services_(services), settings_(std::move(settings)),
      tools_{services.archives(), services.processes(), services.temporaryFolder()}
{
}

std::string UpdateInstaller::failureText(const std::string& reason) const
{
    return "The update couldn't be installed: " + reason + "\n\nYou can download it from " + settings_.updateHost +
           " instead.";
}

void UpdateInstaller::fail(const std::string& reason)
{
    services_.dialogs().runAlert({"Update", failureText(reason), platform::AlertStyle::warning, {"OK"}});
}

void UpdateInstaller::startInstall(const UpdateFeed& feed, const std::string& remote)
{
    // A request made while an install is under way is ignored, so the members below belong to one
    // install at a time.
    if (installing_) return;
    // Without a usable archive address the product page is opened instead, and no install state
    // has been touched yet.
    const auto url = settings_.url ? settings_.url(feed.url) : std::nullopt;
    if (feed.url.empty() || !url) {
        toolkit_.openURL(settings_.productURL);
        return;
    }
    // Checked here, before any request: the client must never see another scheme.
    if (!Url::isWeb(*url)) {
        fail(invalidURL(*url).description);
        return;
    }
    const std::string& bundle = settings_.bundlePath;
    // Asked before any download: a copy the user may not replace would only fail at the swap.
    if (!bundle.ends_with(".app") || !BundleAccess::replaceable(bundle)) {
        const int answer = services_.dialogs().runAlert(
            {"Update",
             "This copy can't update itself (it isn't in a folder it may change). The download page opens "
             "instead: drag the new version to Applications.",
             platform::AlertStyle::informational,
             {"OK"}});
        if (answer >= 0) toolkit_.openURL(*url); // not when a quit closed the alert
        return;
    }

    pendingFeed_ = feed;
    pendingRemote_ = remote;
    currentApp_ = bundle;
    cancelled_ = false;
    installing_ = true;
    // Drops the control of an earlier install; abandon() takes a set job_ to mean that paths_ has
    // files to remove.
    job_.reset();
    // Numbers this install. If the first is given up and a second begun, the first one's
    // background answer carries 1 while attempts_ is 2, and it is discarded.
    const unsigned attempt = ++attempts_;
    // The differential way needs all three addresses; lacking one, the whole archive is
    // downloaded.
    if (feed.manifestUrl.empty() || feed.manifestSigUrl.empty() || feed.filesUrl.empty()) {
        begin(remote, *url, nullptr);
        return;
    }
    // The running bundle's manifest, read and its signature checked off the main thread.
    const std::weak_ptr<UpdateInstaller> weak = weak_from_this();
    auto& dispatch = services_.dispatch();
    dispatch.background([weak, &dispatch, app = currentApp_, attempt, feed, remote, url = *url] {
        auto running = UpdateDeltaInstall::running(app);
        dispatch.main([weak, attempt, feed, remote, url, running = std::move(running)]() mutable {
            const auto self = weak.lock();
            // A quit, or an install begun since, makes this one moot.
            if (!self || self->attempts_ != attempt || self->cancelled_ || !self->installing_) return;
            // begin() takes a null delta as the order to download the whole archive, so the
            // differential way is optional up to this point.
            self->begin(remote, url, self->differential(feed, std::move(running)));
        });
    });
}

// Both ways meet here. The bar is determinate when the feed gives a size or a delta runs, as a
// delta reports its own share.
void UpdateInstaller::begin(const std::string& remote, const std::string& url, std::shared_ptr<UpdateDeltaInstall> delta)
{
    showProgress("Downloading " + settings_.appName + " " + remote + "\u2026",
                 (pendingFeed_ && pendingFeed_->size > 0) || delta);
    if (delta) {
        delta_ = std::move(delta);
        delta_->start();
        return;
    }
    startDownload(url);
}

void UpdateInstaller::startDownload(const std::string& url)
{
    // A size of 0 stands for unknown; the download limit is worked out from this and the free
    // space.
    const std::int64_t size = pendingFeed_ ? pendingFeed_->size : 0;
    platform::HttpRequest request{url, {{"User-Agent", settings_.userAgent}}, 60};
    const std::weak_ptr<UpdateInstaller> weak = weak_from_this();
    downloadTask_ = services_.http().download(
        request, UpdateLimits::download(size, UpdateLimits::freeSpace(tools_.temporaryFolder)),
        [weak](std::int64_t written, std::int64_t expected) {
            if (const auto self = weak.lock()) self->didWriteData(written, expected);
        },
        [weak](platform::DownloadResult result) {
            if (const auto self = weak.lock()) self->didFinish(std::move(result));
        });
}

void UpdateInstaller::showProgress(const std::string& text, bool determinate)
{
    const std::weak_ptr<UpdateInstaller> weak = weak_from_this();
    progressPanel_ = services_.dialogs().showProgress({"Update", text, determinate}, [weak] {
        if (const auto self = weak.lock()) self->cancelInstall();
    });
}

void UpdateInstaller::closeProgress()
{
    if (progressPanel_) progressPanel_->close();
    progressPanel_.reset();
}

// cancelled_ is set before anything is stopped, so callbacks that follow find it. A cancelled
// delta never reports back, so installing_ is cleared here for it; for a plain download
// didFinish() does that.
void UpdateInstaller::cancelInstall()
{
    cancelled_ = true;
    dropWaiting();
    if (delta_) {
        delta_->cancel();
        delta_.reset();
        installing_ = false;
    }
    if (downloadTask_) downloadTask_->cancel();
    closeProgress();
}

std::optional<double> UpdateInstaller::progressValue(std::int64_t feedSize, std::int64_t written, std::int64_t expected)
{
    // The feed's size wins over the server's: 50 bytes written with a feed size of 200 and an
    // expected 400 gives 0.25. With neither known there is no value, and the bar is left as it is.
    const std::int64_t total = feedSize > 0 ? feedSize : expected;
    if (total <= 0) return std::nullopt;
    return std::min(static_cast<double>(written) / static_cast<double>(total), 1.0);
}

void UpdateInstaller::didWriteData(std::int64_t written, std::int64_t expected)
{
    const auto value = progressValue(pendingFeed_ ? pendingFeed_->size : 0, written, expected);
    if (value && progressPanel_) progressPanel_->setValue(*value);
}

void UpdateInstaller::didFinish(platform::DownloadResult result)
{
    // No error means only that the transfer ended; the HTTP status is judged in
    // didFinishDownloading().
    if (result.error.empty() && !result.cancelled) {
        didFinishDownloading(result);
        return;
    }
    installing_ = false;
    // The user who cancelled gets no alert, and cancelInstall() has closed the panel already.
    if (cancelled_ || result.cancelled) return;
    closeProgress();
    // A download cut off at its limit has several possible causes, told apart below. The status
    // comes first, since an error page can outgrow the limit too.
    if (!result.tooLarge) {
        fail(result.error);
    } else if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        fail("the server answered " + std::to_string(result.status));
    } else if (const std::int64_t size = pendingFeed_ ? pendingFeed_->size : 0; size > 0) {
        fail("the download is incomplete (" + std::to_string(result.written) + " of " + std::to_string(size) +
             " bytes)");
    } else {
        // Stopped by the free space kept for saves, as a full disk would have stopped it.
        fail(SystemError::fromErrno(ENOSPC, "").description);
    }
}

void UpdateInstaller::didFinishDownloading(const platform::DownloadResult& result)
{
    // A cancellation can arrive after the transfer's last byte, so it is checked again before the
    // file is moved.
    if (!pendingFeed_ || cancelled_) {
        installing_ = false;
        return;
    }
    const UpdateFeed feed = *pendingFeed_;
    // A status of 0 is let through here; any other outside 200 to 299 means the file is an error
    // page and not the image.
    if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        installing_ = false;
        closeProgress();
        fail("the server answered " + std::to_string(result.status));
        return;
    }
    // Exclusive: a name planted in the shared temporary folder is never replaced.
    paths_ = UpdatePrepare::Paths::fresh(tools_.temporaryFolder, currentApp_);
    const std::string& image = paths_.image;
    if (::renameat2(AT_FDCWD, result.file.c_str(), AT_FDCWD, image.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, because closing the panel may make system calls that overwrite errno.
        const int error = errno;
        installing_ = false;
        closeProgress();
        fail(SystemError::fromErrno(error, "Could not move the download to “" + image + "”").description);
        return;
    }
    // The preparation reports no share of its work, so the bar stops showing one.
    if (progressPanel_) progressPanel_->setIndeterminate();

    const std::weak_ptr<UpdateInstaller> weak = weak_from_this();
    auto& dispatch = services_.dispatch();
    // Created before the job is dispatched, so abandon() can reach a job that is still waiting to
    // start.
    job_ = std::make_shared<UpdatePrepare::JobControl>();
    // The lambda owns a share of the control, which keeps the raw pointer placed in tools.control
    // valid even if this object drops job_ or is destroyed.
    dispatch.background([weak, &dispatch, tools = tools_, control = job_, feed, paths = paths_]() mutable {
        tools.control = control.get();
        auto outcome = UpdatePrepare::job(tools, feed, paths);
        dispatch.main([weak, outcome = std::move(outcome)] {
            if (const auto self = weak.lock()) self->didPrepare(outcome);
        });
    });
}

// Ends an install at once, as cancelInstall() does, but waits for background work for up to
// abandonWaitSeconds and removes the files here instead of relying on later callbacks.
void UpdateInstaller::abandon()
{
    if (!installing_) return;
    cancelled_ = true;
    dropWaiting();
    if (delta_) {
        delta_->abandon(abandonWaitSeconds);
        delta_.reset();
    }
    if (downloadTask_) downloadTask_->cancel(); // removes the partial download
    closeProgress();
    // job_ is set only after paths_ was chosen for this install; without a job there are no
    // prepared files to remove.
    if (job_) {
        // The job lets go of its files within moments; a copy that outlasts
        // the wait is cut short by the removal below.
        job_->abandon(abandonWaitSeconds);
        UpdatePrepare::removeAll(paths_);
    }
    installing_ = false;
}
