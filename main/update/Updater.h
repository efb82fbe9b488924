#pragma once
// The self-updater: its preferences, the schedule of automatic checks, the
// check itself with its prompts, and the hand-over to the installation.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/app/Bundle.h"
#include "main/update/UpdateFeed.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Toolkit.h"
#include "platform/UpdateServices.h"

class UpdateInstaller;

class Updater : public std::enable_shared_from_this<Updater> {
public:
    // Registers the default of "updates.auto"; starts nothing. Timers, the
    // request and its answer hold the updater weakly: keep it in a shared_ptr.
    // Without `services` it only reads its settings and locations (the
    // self-test's updater): checks and installs are then dropped. `bundle`
    // is the running application's; one the system's package manager
    // installed is never replaced and checks only when asked to.
    Updater(platform::Toolkit& toolkit, std::string appId, std::string appName, std::string version,
            platform::UpdateServices* services = nullptr, const std::string& bundle = Bundle::location());
    ~Updater();

    // Arms the automatic checks: one 8 s from now, then one a day.
    void start();
    // Starts one check unless one is in flight; returns at once. A silent
    // check shows nothing unless a version the user has not skipped is offered.
    void check(bool silent);

    // What a check found: the feed, or why there is none.
    struct CheckOutcome {
        std::optional<UpdateFeed> feed;
        std::string message; // empty when there is nothing to report
        bool silent = false;
    };
    // Classifies the server's answer; touches nothing, so it runs off the main thread.
    static CheckOutcome readAnswer(const platform::HttpResponse& response, bool silent);
    // Acts on a check's outcome: settings, alerts, the test path or the install.
    void decide(const CheckOutcome& outcome);

    // The release-notes block appended to a prompt: at most eight bullets.
    static std::string notesText(const UpdateFeed& feed);
    // A modal alert with one "OK" button; returns once it is dismissed.
    void alert(const std::string& title, const std::string& text, platform::AlertStyle style);
    // Downloads and installs the accepted `feed`, whose version is `remote`.
    void startInstall(const UpdateFeed& feed, const std::string& remote);
    // The application is quitting: open alerts and prompts close as if nothing
    // was chosen, later ones are not shown, and an install in progress stops
    // and removes its files before this returns.
    void quit();

    // The note a rolled-back update left beside `bundle`: logs it once and
    // skips that version in silent checks.
    void takeRollbackNote(const std::string& bundle);

    // Whether automatic checks are on ("updates.auto").
    bool automatic() const;
    void setAutomatic(bool on);

    // Where the feed is fetched, worked out anew on every call.
    std::string feedURL() const;
    // The same for any application id, without an updater (the self-test has no toolkit).
    static std::string feedURLFor(const std::string& id);
    // The feed's name for a portable copy: "vesk-portable" for "vesk".
    static std::string portableFeedId(const std::string& id);
    // The User-Agent of every updater request.
    std::string userAgent() const;
    // `text` as a URL: trimmed, percent-encoded when it does not parse as it
    // stands; none when it does not parse either way.
    static std::optional<std::string> url(std::string_view text);

    const std::string appId;
    const std::string appName;
    const std::string version;
    const std::string productURL;
    // Installed by the system's package manager, which alone replaces it.
    const bool systemManaged;
    // Started by Steam, which updates the game's depot: nothing is downloaded
    // and no automatic check runs.
    const bool steamManaged;
    // A portable copy: its updates are the portable build's.
    const bool portable;
    bool checking = false;

    // The feed's body is read up to this size; a larger one is unreadable.
    static constexpr std::size_t maxFeedBytes = 1 << 20;
    static constexpr double feedTimeoutSeconds = 15;
    static constexpr double firstCheckDelay = 8;
    static constexpr double checkInterval = 86400;

private:
    void scheduleDaily();
    void showMajorPrompt(const UpdateFeed& feed);
    void showUpdatePrompt(const UpdateFeed& feed, bool silent);
    void showPackageManagerNote(const UpdateFeed& feed, bool silent, const std::string& manager);

    platform::Toolkit& toolkit_;
    platform::UpdateServices* services_;
    platform::Preferences& defaults_;
    std::unique_ptr<platform::Timer> firstCheck_;
    std::unique_ptr<platform::Timer> dailyTimer_;
    std::shared_ptr<UpdateInstaller> installer_;
};
