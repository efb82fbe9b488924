#pragma once
// Installing an accepted update: the download with its progress panel, the
// hand-over to the background check, and the swap that ends the application.
// Everything here runs on the main thread; the checks of the running bundle
// and of the download run as background jobs.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/update/UpdateDeltaInstall.h"
#include "main/update/UpdateFeed.h"
#include "main/update/UpdatePrepare.h"
#include "platform/Toolkit.h"
#include "platform/UpdateServices.h"

struct UpdateInstallerSettings {
    std::string appName;    // in the progress label
    std::string userAgent;  // of the download request
    std::string productURL; // the maker's download page
    std::string updateHost; // named in every failure alert
    std::string bundlePath; // of the running application
    long processId = 0;
    // Text to URL, none when unusable (the updater's own conversion).
    std::function<std::optional<std::string>(const std::string&)> url;
    std::string version;    // of the running application
    std::string saveFolder; // copied aside before the new version's first start
};

class UpdateInstaller : public std::enable_shared_from_this<UpdateInstaller> {
public:
    // Callers hold the installer in a shared_ptr: callbacks keep it weakly.
    UpdateInstaller(platform::Toolkit& toolkit, platform::UpdateServices& services, UpdateInstallerSettings settings);
    UpdateInstaller(const UpdateInstaller&) = delete;
    UpdateInstaller& operator=(const UpdateInstaller&) = delete;

    // Downloads and installs `feed`, whose version is `remote`. Refused
    // silently while an earlier install is still running.
    void startInstall(const UpdateFeed& feed, const std::string& remote);
    void showProgress(const std::string& text, bool determinate);
    void closeProgress();
    // The panel's Cancel button and Escape.
    void cancelInstall();
    // The application is quitting: stops the download or the check and
    // removes what they wrote before returning. Nothing is shown.
    void abandon();
    // How long abandon() waits for the check to let go of its files.
    static constexpr double abandonWaitSeconds = 3;
    // How long a staged update waits for the swap before it (the version on
    // trial keeps its old copy a while after "ready") to end.
    static constexpr int previousSwapWaitSeconds = 180;

    // What the swap after the quit needs to know and to outlive this process.
    struct Swap {
        std::string newApp;     // in its staging folder
        std::string currentApp; // the running bundle
        long processId = 0;     // of the running shell
        std::string version;    // the new version's, named if it is rolled back
        std::string oldVersion;
        std::string saveFolder;
    };
    // Writes the update's journal beside the bundle (never over that of
    // another swap) and starts the swap detached (the running executable,
    // which waits for this process to end); the error says why not.
    static std::optional<std::string> swapAndRelaunch(platform::Processes& processes, const Swap& swap);

    // The bar's value for `written` bytes: the feed's size wins over the
    // server's length; none when neither is known.
    static std::optional<double> progressValue(std::int64_t feedSize, std::int64_t written, std::int64_t expected);

    // The alert text for a failed install.
    std::string failureText(const std::string& reason) const;

    bool cancelled() const { return cancelled_; }
    bool installing() const { return installing_; }
    const std::optional<UpdateFeed>& pendingFeed() const { return pendingFeed_; }
    const std::string& pendingRemote() const { return pendingRemote_; }
    const std::string& currentApp() const { return currentApp_; }

private:
    void startDownload(const std::string& url);
    // The differential install the feed offers, when the running bundle (as
    // `running`, checked) can supply its unchanged files; none otherwise.
    std::shared_ptr<UpdateDeltaInstall> differential(const UpdateFeed& feed,
                                                     std::optional<UpdateDeltaInstall::Running> running);
    // Shows the progress and starts the differential install, or the download.
    void begin(const std::string& remote, const std::string& url, std::shared_ptr<UpdateDeltaInstall> delta);
    void didFinishDifferential(const UpdateDeltaInstall::Result& result);
    void didWriteData(std::int64_t written, std::int64_t expected);
    void didFinish(platform::DownloadResult result);
    void didFinishDownloading(const platform::DownloadResult& result);
    void didPrepare(const UpdatePrepare::Outcome& outcome);
    // Swaps the staged copy in once no earlier swap of the bundle runs.
    void swapWhenFree();
    void dropWaiting();
    void fail(const std::string& reason);

    platform::Toolkit& toolkit_;
    platform::UpdateServices& services_;
    UpdateInstallerSettings settings_;
    UpdatePrepare::Tools tools_;

    std::shared_ptr<platform::HttpTransfer> downloadTask_;
    std::unique_ptr<platform::ProgressPanel> progressPanel_;
    std::shared_ptr<UpdatePrepare::JobControl> job_; // the running check, if any
    std::shared_ptr<UpdateDeltaInstall> delta_;      // the differential install, while it runs
    std::optional<UpdatePrepare::Outcome> waiting_;  // staged, waiting for an earlier swap to end
    std::unique_ptr<platform::Timer> waitTimer_;
    int waitedSeconds_ = 0;
    UpdatePrepare::Paths paths_;
    std::optional<UpdateFeed> pendingFeed_;
    std::string pendingRemote_;
    std::string currentApp_;
    bool cancelled_ = false;
    bool installing_ = false; // from the start of a download until its install ends
    unsigned attempts_ = 0;   // installs begun, so a late check of an earlier one is dropped
};
